/*
 * Checks the texts that lists and the clipboard show: the track list caption and rows, the flight
 * list, track and waypoint table cells in geographic and UTM form, clipboard lines and their
 * command messages, and the generated test track and how it is installed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/geodesy/distance.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/utm.h"
#include "core/app/app.h"
#include "formats/tracks/clipboard_text.h"
#include "core/model/list_cells.h"
#include "core/model/test_track.h"
#include "core/model/track_list_text.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// Builds a timestamp in the program's time base from calendar fields with timestamp_from_date.
uint32_t stamp(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
    SystemTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return timestamp_from_date(t);
}

int32_t semicircles(double degrees) { return radians_to_semicircles(degrees * kDegreesToRadians); }

TEST(TrackListTexts, RowsCaptionAndFlightList) {
    EXPECT_EQ(track_list_caption("COM3", "Competino"), "Track List (COM3, Competino)");
    // The row number is padded to two digits, and the duration 11045 s prints as 3:04:05.
    EXPECT_EQ(track_list_row_text(3, stamp(2024, 5, 17, 9, 8, 7), 3 * 3600 + 4 * 60 + 5),
              "03   2024-05-17   09:08:07   3:04:05");
    const std::array<uint32_t, 3> starts{stamp(2024, 5, 17, 9, 8, 7), 0, stamp(2023, 12, 1, 14, 0, 0)};
    const std::array<uint32_t, 3> durations{3725, 50, 59};
    // 3725 s gives 1:02:05; the middle entry, with start 0 and 50 s, does not appear in the text.
    EXPECT_EQ(flight_list_text(starts, durations),
              "Flightlist:\n2024.05.17,09:08:07,1:02:05\n2023.12.01,14:00:00,0:00:59\n");
    // Empty lists still give the heading line.
    EXPECT_EQ(flight_list_text({}, {}), "Flightlist:\n");
}

TEST(ListCells, TrackRowsWithAndWithoutUtm) {
    TrackLog track;
    TrackPoint p;
    p.time = stamp(2024, 5, 17, 9, 8, 7);
    p.latitude = semicircles(47.0 + 5.0 / 60 + 30.25 / 3600);
    p.longitude = semicircles(-(8.0 + 10.0 / 60));
    p.gps_altitude = -15;        // -1.5 m -> -2
    p.pressure_altitude = 100;   // 1000 dm - (-15) = 1015 dm -> 102 m
    p.flags = kSegmentStart;
    track.points = {p, p};
    track.points[1].flags = 0;

    // Without pressure altitude that cell is empty, and the segment start flag shows as START;
    // coordinates print as a hemisphere letter, degrees, minutes and seconds with two decimals,
    // longitude with three-digit degrees.
    EXPECT_EQ(track_row_texts(track, 0, false, 12.34),
              (std::vector<std::string>{"2024-05-17", "09:08:07", "N 47  05  30.25", "W 008  10  00.00", "-2", "",
                                        "START"}));
    track.has_pressure_altitude = 1;
    // With UTM the zone takes the third cell with easting and northing after it, which moves the
    // altitudes to cells 5 and 6 and the speed, rounded to one decimal, to cell 7.
    const auto cells = track_row_texts(track, 1, true, 12.34);
    ASSERT_EQ(cells.size(), track_column_titles(true).size());
    EXPECT_EQ(cells[2], "29T");
    EXPECT_EQ(cells[5], "-2");
    EXPECT_EQ(cells[6], "102");
    EXPECT_EQ(cells[7], "12.3");
    UtmPosition utm;
    utm_from_geo(semicircles_to_radians(p.latitude, p.longitude), utm);
    char easting[16], northing[16];
    // Expected easting and northing are rounded half up and zero-padded to seven digits.
    std::snprintf(easting, sizeof easting, "%07d", static_cast<int>(utm.easting + 0.5));
    std::snprintf(northing, sizeof northing, "%07d", static_cast<int>(utm.northing + 0.5));
    EXPECT_EQ(cells[3], easting);
    EXPECT_EQ(cells[3].size(), 7U);  // six-digit easting padded
    EXPECT_EQ(cells[4], northing);
    // Called without a speed, the geographic row still has as many cells as there are titles.
    EXPECT_EQ(track_row_texts(track, 0, false).size(), track_column_titles(false).size());
}

TEST(ListCells, WaypointRows) {
    Waypoint w;
    w.set_id("TAKEOF");
    w.set_comment("Niesen");
    w.latitude = semicircles(46.5);
    w.longitude = semicircles(7.5);
    w.altitude = 2336;
    w.type = 1;
    w.time = stamp(2024, 1, 2, 3, 4, 5);
    // Waypoint type 1 shows as A, and the time prints as date, T, time.
    EXPECT_EQ(waypoint_row_texts(w, false),
              (std::vector<std::string>{"TAKEOF", "N 46  30  00.00", "E 007  30  00.00", "2336", "A", "Niesen",
                                        "2024-01-02T03:04:05"}));
    w.type = 0;
    const auto utm = waypoint_row_texts(w, true);
    ASSERT_EQ(utm.size(), waypoint_column_titles(true).size());
    // In UTM form the zone follows the ID, and type 0 leaves the type cell empty.
    EXPECT_EQ(utm[1], "32T");
    EXPECT_EQ(utm[5], "");
}

TEST(Clipboard, LineLayout) {
    TrackPoint a, b;
    a.time = stamp(2024, 5, 17, 9, 8, 7);
    a.latitude = semicircles(46.5);
    a.longitude = semicircles(-7.25);
    a.gps_altitude = 12345;
    b = a;
    b.gps_altitude = -7;
    const std::array<TrackPoint, 2> points{a, b};
    const std::array<double, 2> speeds{35.26, 0.0};
    // Altitude in tenths of a metre prints with one decimal and a leading space when it is
    // positive, speed with one decimal, and each line ends in CR LF.
    EXPECT_EQ(track_clipboard_text(points, speeds),
              "2024-05-17, 09:08:07, 46.500000, -7.250000,  1234.5, 35.3\r\n"
              "2024-05-17, 09:08:07, 46.500000, -7.250000, -0.7, 0.0\r\n");
}

TEST(Clipboard, CommandMessages) {
    ScriptedUi ui;
    App app{ui};
    std::string text;
    app.view_mode = kViewWaypoints;
    // Copying returns -1 with a message box outside the track view, and also in the track view
    // when no row is selected.
    EXPECT_EQ(copy_track_text(app, text), -1);
    EXPECT_EQ(ui.last_box_text(), "Incorrect view mode");
    app.view_mode = kViewTrackLog;
    EXPECT_EQ(copy_track_text(app, text), -1);
    EXPECT_EQ(ui.last_box_text(), "No position(s) selected");
    EXPECT_EQ(ui.boxes.back().caption, "Copy track to clip board");
}

TEST(TestTrack, CountEndsAndAContinuousPath) {
    const std::vector<TrackPoint> t = make_test_track();
    ASSERT_EQ(t.size(), static_cast<std::size_t>(kTestTrackCount));
    EXPECT_EQ(t.front().time, 122400U);
    EXPECT_EQ(t.back().time, 124600U);
    EXPECT_EQ(t.front().flags, kSegmentStart);
    EXPECT_EQ(t[1].flags, 0);
    EXPECT_EQ(t.front().gps_altitude, 12000);
    // Altitude in tenths follows 12000 + 5000 sin(0.003 per step), truncated: index 100 gives
    // sin(0.3), and the end, 2200 s after the start, gives sin(6.6).
    EXPECT_EQ(t.back().gps_altitude, static_cast<int32_t>(12000.0 + 5000.0 * std::sin(0.003 * 2200)));
    EXPECT_EQ(t[100].gps_altitude, static_cast<int32_t>(12000.0 + 5000.0 * std::sin(0.3)));

    // First and last positions: the bottoms of the two small circles.
    const auto at = [](double e, double n) {
        GeoPosition g;
        // Converts a UTM position in zone 32, band V to semicircles for comparison with the
        // track's end points.
        geo_from_utm({e, n, 32, 'V'}, g);
        return std::array<int32_t, 2>{radians_to_semicircles(g.latitude), radians_to_semicircles(g.longitude)};
    };
    EXPECT_EQ((std::array<int32_t, 2>{t.front().latitude, t.front().longitude}), at(498500, 6658800));
    EXPECT_EQ((std::array<int32_t, 2>{t.back().latitude, t.back().longitude}), at(501500, 6658800));

    // The arcs join: no step is longer than a normal one.
    double longest = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        double d = 0;
        ASSERT_EQ(geo_distance(semicircles_to_radians(t[i - 1].latitude, t[i - 1].longitude),
                               semicircles_to_radians(t[i].latitude, t[i].longitude), d),
                  0);
        longest = std::max(longest, d);
    }
    // A step of 40 m or more would mean a jump where two arcs meet.
    EXPECT_LT(longest, 40.0);

    ScriptedUi ui;
    App app{ui};
    app.track.utc_times = 1;
    app.track.comp_id = 5;
    app.track.raw_igc.bytes = "x";
    // Installing the test track replaces the points and resets the UTC flag, both IDs, the raw IGC
    // text and the source kind, whatever they held before.
    install_test_track(app);
    EXPECT_EQ(app.track.count(), kTestTrackCount);
    EXPECT_EQ(app.track.utc_times, 0);
    EXPECT_EQ(app.track.comp_id, -1);
    EXPECT_EQ(app.track.civl_id, -1);
    EXPECT_TRUE(app.track.raw_igc.empty());
    EXPECT_EQ(app.track.source_kind, SourceKind::File);
}

}  // namespace
}  // namespace zk
