// read_kml_track: any text gives positions on the globe or a message.
#include "formats/kml/kml_read.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::fuzz::QuietApp q;
    zk::KmlTrackRead read;
    zk::read_kml_track(q.app, zk::fuzz::bytes_of(data, size), true, read);
    zk::fuzz::require_on_globe(read.points);
    return 0;
}
