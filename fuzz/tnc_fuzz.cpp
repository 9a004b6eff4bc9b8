// read_tnc_track: a saved Top Navigator log gives positions on the globe or a
// refusal.
#include "formats/tracks/topnav_log.h"
#include "formats/tracks/track_readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::fuzz::QuietApp q;
    zk::TrackRead read;
    const int count = zk::read_tnc_track(q.app, zk::fuzz::bytes_of(data, size), read);
    if (count > 0 && count != static_cast<int>(read.points.size())) zk::fuzz::finding();
    zk::fuzz::require_on_globe(read.points);
    return 0;
}
