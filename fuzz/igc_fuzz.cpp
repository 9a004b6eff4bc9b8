// igc_parse: any text gives positions on the globe or a message, and what it
// read comes back through the IGC encoder and the parser within the format's
// precision (thousandths of a minute: under 1.4 m).
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_parse.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::IgcParseResult result;
    const int count = zk::igc_parse(zk::fuzz::bytes_of(data, size), result);
    if (count == 0 && result.error.empty()) zk::fuzz::finding();
    zk::fuzz::require_on_globe(result.points);
    if (count <= 0) return 0;

    zk::IgcEncodeRequest request;
    request.points = result.points;
    zk::IgcEncoded encoded;
    if (zk::igc_encode(request, encoded) <= 0) zk::fuzz::finding();
    zk::IgcParseResult again;
    if (zk::igc_parse(encoded.text, again) <= 0) zk::fuzz::finding();
    zk::fuzz::require_same_positions<zk::TrackPoint>(result.points, again.points, 1.5);
    return 0;
}
