// read_mps_track: any bytes give positions on the globe or a refusal, and what it
// read comes back through the writer and the reader within the format's
// precision (semicircles, exact).
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::fuzz::QuietApp q;
    zk::TrackRead read;
    const int count = zk::read_mps_track(q.app, zk::fuzz::bytes_of(data, size), read);
    if (count != static_cast<int>(read.points.size())) zk::fuzz::finding();
    zk::fuzz::require_on_globe(read.points);
    if (count <= 0) return 0;

    zk::TrackRead again;
    if (zk::read_mps_track(q.app, zk::format_mps_file(read.points, {}), again) <= 0) zk::fuzz::finding();
    zk::fuzz::require_same_positions<zk::TrackPoint>(read.points, again.points, 0.01);
    return 0;
}
