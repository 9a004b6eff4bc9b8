// Waypoint files, the reader chosen by content: every format's reader is
// reached (OziExplorer, $FormatGEO/$FormatUTM, SeeYou, WinPilot, CompeGPS,
// GPX, Google Earth, MapSource). What was read comes back through each of the
// nine writers and the content dispatch within that format's precision.
#include <array>
#include <vector>

#include "formats/waypoints/waypoint_readers.h"
#include "formats/waypoints/waypoint_writers.h"
#include "fuzz/fuzz_support.h"

namespace {

// Metres a position may move through each write type 1..9: six decimals of a
// degree, UTM metres, hundredths of a second, semicircles, thousandths of a
// minute, ..., seven decimals.
constexpr std::array<double, zk::kWaypointWriteTypes> kTolerance{0.2, 1.0, 0.5, 0.01, 1.5, 0.2, 0.2, 1.5, 0.05};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::fuzz::QuietApp q;
    std::vector<zk::Waypoint> waypoints;
    int changed = 0;
    const int count = zk::read_waypoint_text_lenient(q.app, zk::fuzz::bytes_of(data, size), waypoints, changed);
    zk::fuzz::require_on_globe(waypoints);
    if (count <= 0) return 0;

    for (int type = 1; type <= zk::kWaypointWriteTypes; ++type) {
        // The saves refuse a format that cannot hold every waypoint.
        if (zk::first_unwritable_waypoint(type, waypoints) >= 0) continue;
        const std::string text = zk::format_waypoint_file(type, waypoints, zk::SystemTime{2026, 12, 0, 13});
        std::vector<zk::Waypoint> again;
        if (zk::read_waypoint_text_lenient(q.app, text, again, changed) <= 0) {
            zk::fuzz::finding("write type " + std::to_string(type) + " not read back: " + q.ui.last_box_text() + "\n" + text);
        }
        zk::fuzz::require_same_positions<zk::Waypoint>(waypoints, again, kTolerance[type - 1]);
    }
    return 0;
}
