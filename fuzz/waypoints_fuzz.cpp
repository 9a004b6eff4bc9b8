// Waypoint files, the reader chosen by content: every format's reader is
// reached (OziExplorer, $FormatGEO/$FormatUTM, SeeYou, WinPilot, CompeGPS,
// GPX, Google Earth, MapSource).
#include <vector>

#include "formats/waypoints/waypoint_readers.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::fuzz::QuietApp q;
    std::vector<zk::Waypoint> waypoints;
    int changed = 0;
    zk::read_waypoint_text_lenient(q.app, zk::fuzz::bytes_of(data, size), waypoints, changed);
    zk::fuzz::require_on_globe(waypoints);
    return 0;
}
