// read_kml_track: any text gives positions on the globe or a message, and a
// short track read comes back through the logbook writer and the reader
// within the format's precision (six decimals of a degree). Longer tracks are
// not written: the logbook's course search would slow the run for nothing.
#include "formats/kml/kml_file.h"
#include "formats/kml/kml_read.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::fuzz::QuietApp q;
    zk::KmlTrackRead read;
    const int count = zk::read_kml_track(q.app, zk::fuzz::bytes_of(data, size), true, read);
    zk::fuzz::require_on_globe(read.points);
    if (count <= 0 || read.points.size() > 64) return 0;

    std::string text;
    if (zk::kml_file_text(q.app, read.points, zk::KmlFileFacts{}, text) != 0) return 0;  // said why
    zk::KmlTrackRead again;
    if (zk::read_kml_track(q.app, text, true, again) <= 0) zk::fuzz::finding("logbook not read back\n" + text);
    zk::fuzz::require_same_positions<zk::TrackPoint>(read.points, again.points, 0.2);
    return 0;
}
