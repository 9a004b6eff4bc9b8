// igc_parse: any text gives positions on the globe or a message.
#include "formats/igc/igc_parse.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::IgcParseResult result;
    const int count = zk::igc_parse(zk::fuzz::bytes_of(data, size), result);
    if (count == 0 && result.error.empty()) zk::fuzz::finding();
    zk::fuzz::require_on_globe(result.points);
    return 0;
}
