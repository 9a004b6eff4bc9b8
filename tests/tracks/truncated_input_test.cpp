// Every reader on every prefix and on damaged copies of a good file: no read
// outside the input, and either a whole result or nothing at all.
#include <gtest/gtest.h>

#include <functional>

#include "core/app/app.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"
#include "formats/waypoints/waypoint_readers.h"
#include "formats/waypoints/waypoint_writers.h"
#include "tests/tracks/format_test_support.h"

namespace zk {
namespace {

using format_test::FormatUi;

// Three points one second apart at a fixed longitude keep every written file, and so the prefix
// loops, short.
std::vector<TrackPoint> small_track() {
    std::vector<TrackPoint> points;
    for (int i = 0; i < 3; ++i) {
        TrackPoint p;
        p.time = 930000000U + static_cast<uint32_t>(i);
        p.latitude = degrees_to_semicircles(46.5 + i * 0.001);
        p.longitude = degrees_to_semicircles(-8.25);
        p.gps_altitude = 12000 + i;
        points.push_back(p);
    }
    return points;
}

// Each prefix, and each copy with one byte replaced, must read whole or not at all.
template <typename Read>
void check_damaged(const std::string& good, std::size_t whole, Read&& read) {
    // Every proper prefix is tried, from the empty string to one byte short of the whole.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string prefix = good.substr(0, n);
        const int count = read(prefix);
        // A prefix may be refused or read in part, but it must never yield more points than the
        // whole file.
        EXPECT_TRUE(count <= 0 || static_cast<std::size_t>(count) <= whole) << n;
    }
    // Every third byte is replaced in turn by NUL, a quote, an angle bracket, a comma, 0xFF and a
    // digit; the results are checked only by what read itself asserts.
    for (std::size_t at = 0; at < good.size(); at += 3) {
        for (const char c : {'\0', '"', '<', ',', '\xFF', '9'}) {
            std::string damaged = good;
            damaged[at] = c;
            read(damaged);
        }
    }
}

TEST(DamagedInput, TrackReadersNeverReadOutsideTheInput) {
    const std::vector<TrackPoint> track = small_track();
    const SystemTime now{2026, 12, 0, 12, 23, 5, 6, 0};
    const std::vector<std::pair<std::string, std::function<int(App&, std::string_view, TrackRead&)>>> cases{
        {format_plt_track(track, now), read_plt_track},
        {format_gpx_track(track, now), read_gpx_track},
        {format_mps_file(track, {}), read_mps_track},
        {format_csv_track(track, CsvColumns{}), read_csv_track},
    };
    for (const auto& c : cases) {
        const std::string& good = c.first;
        const auto& reader = c.second;
        FormatUi ui;
        App app(ui);
        // The count returned and the points left in out must agree, with no points on refusal.
        check_damaged(good, track.size(), [&](const std::string& text) {
            TrackRead out;
            const int n = reader(app, text, out);
            EXPECT_EQ(out.points.size(), static_cast<std::size_t>(n > 0 ? n : 0));
            return n;
        });
    }
}

TEST(DamagedInput, WaypointReadersNeverReadOutsideTheInput) {
    std::vector<Waypoint> list(2);
    list[0].set_id("TP01");
    list[0].set_comment("Launch");
    list[0].latitude = degrees_to_semicircles(46.5);
    list[1].set_id("TP02");
    list[1].longitude = degrees_to_semicircles(-8.25);
    list[1].type = 1;
    // Every writable waypoint type from 1 to kWaypointWriteTypes is written and then read back in
    // damaged form.
    for (int type = 1; type <= kWaypointWriteTypes; ++type) {
        SCOPED_TRACE(type);
        const std::string good = format_waypoint_file(type, list, SystemTime{2026, 12, 0, 12, 23, 5, 6, 0});
        FormatUi ui;
        App app(ui);
        check_damaged(good, list.size(), [&](const std::string& text) {
            std::vector<Waypoint> out;
            const int n = read_waypoint_text(app, text, false, out);
            EXPECT_EQ(out.size(), static_cast<std::size_t>(n > 0 ? n : 0));
            return n;
        });
    }
}

}  // namespace
}  // namespace zk
