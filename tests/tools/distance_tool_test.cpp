/*
 * Tests the distance tool. open_distance_dialog fills FROM and TO as degree or UTM text, either
 * from the first waypoint or, in the track view, from the first and last selected positions.
 * calculate_distance parses those texts and writes an ellipsoidal distance and an FAI distance as
 * text, or shows one error box. The fixture stores one waypoint in the App so the dialog has
 * something to open on when no track is selected.
 */
#include "analysis/tools/distance_tool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/geodesy/distance.h"
#include "core/app/app.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// 2^31 semicircle units per 180 degrees, rounded to the nearest unit.
int32_t semicircles(double degrees) { return static_cast<int32_t>(std::lround(degrees * 2147483648.0 / 180.0)); }

TrackPoint point(double lat, double lon) {
    TrackPoint p;
    p.latitude = semicircles(lat);
    p.longitude = semicircles(lon);
    return p;
}

class DistanceTool : public ::testing::Test {
protected:
    DistanceTool() {
        Waypoint w;
        w.set_id("TAKEOF");
        w.set_comment("Takeoff Niesen");
        w.latitude = semicircles(46.6);
        w.longitude = semicircles(7.65);
        app_.waypoints.items.push_back(w);
    }

    ScriptedUi ui_;
    App app_{ui_};
};

TEST_F(DistanceTool, OpensOnTheFirstWaypoint) {
    // With no track selection, both ends are the one stored waypoint, so both distances are 0.00.
    const DistanceDialogState state = open_distance_dialog(app_, false);
    EXPECT_EQ(state.from.comment, "Takeoff Niesen");
    EXPECT_EQ(state.to.comment, "Takeoff Niesen");
    // 46.6 degrees is 46 deg 36 min 0 s, and 7.65 degrees is 7 deg 39 min. Fields are separated by
    // two spaces with two decimals on the seconds.
    EXPECT_EQ(state.from.fields.latitude, "N 46  36  00.00");
    EXPECT_EQ(state.from.fields.longitude, "E 007  39  00.00");
    EXPECT_EQ(state.distance, "0.00");
    EXPECT_EQ(state.fai, "0.00");
}

TEST_F(DistanceTool, OpensOnTheFirstAndLastSelectedTrackPositions) {
    app_.track.points = {point(47.0, 8.0), point(47.5, 8.0), point(48.0, 8.0)};
    // Rows 0 and 2 are the first and last selected rows, so FROM is 47 N and TO is 48 N.
    app_.selected_rows = {0, 2};
    const DistanceDialogState state = open_distance_dialog(app_, false);
    EXPECT_EQ(state.from.fields.latitude, "N 47  00  00.00");
    EXPECT_EQ(state.to.fields.latitude, "N 48  00  00.00");
    // One degree of arc on a sphere of 6371 km radius is 111194.93 m, which matches the FAI text.
    EXPECT_EQ(state.fai, "111194.93");
    double metres = 0.0;
    ASSERT_EQ(geo_distance(semicircles_to_radians(app_.track.points[0].latitude, app_.track.points[0].longitude),
                           semicircles_to_radians(app_.track.points[2].latitude, app_.track.points[2].longitude),
                           metres),
              0);
    // The ellipsoidal text is printed with two decimals, hence the 0.005 tolerance against
    // geo_distance.
    EXPECT_NEAR(std::stod(state.distance), metres, 0.005);
    EXPECT_NEAR(metres, 111200.0, 100.0);

    // In the waypoint view the selection is not the track's.
    app_.view_mode = kViewWaypoints;
    EXPECT_EQ(open_distance_dialog(app_, false).distance, "0.00");
}

TEST_F(DistanceTool, UtmDisplayAndCalculation) {
    app_.track.points = {point(0.0, 3.0), point(0.0, 3.0)};
    app_.selected_rows = {0, 1};
    DistanceDialogState state = open_distance_dialog(app_, true);
    EXPECT_EQ(state.from.fields.zone, "31N");
    // In this dialog UTM values are shown as whole metres padded to seven digits, without
    // decimals.
    EXPECT_EQ(state.from.fields.easting, "0500000");
    EXPECT_EQ(state.from.fields.northing, "0000000");
    EXPECT_TRUE(state.from.fields.latitude.empty());

    // PositionFields run latitude, longitude, zone, easting, northing, so TO is 1000 m north on
    // the same zone grid.
    state.to.fields = {"", "", "31N", "500000", "1000"};
    ASSERT_EQ(calculate_distance(app_, state), 0);
    EXPECT_NEAR(std::stod(state.distance), 1000.0 / 0.9996, 0.5);  // UTM scale on the central meridian
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(DistanceTool, CalculateInDegrees) {
    DistanceDialogState state;
    state.from.fields.latitude = "N 47";
    state.from.fields.longitude = "E 8";
    // Degrees without a hemisphere letter, a leading sign and a comma decimal separator are all
    // accepted.
    state.to.fields.latitude = "48 00 00";
    state.to.fields.longitude = "+8,0";
    ASSERT_EQ(calculate_distance(app_, state), 0);
    EXPECT_EQ(state.fai, "111194.93");
    EXPECT_NEAR(std::stod(state.distance), 111200.0, 100.0);
}

TEST_F(DistanceTool, FailedEllipsoidalDistancePrintsError) {
    double metres = 0.0;
    const double deg = 0.01745329251994;
    // geo_distance returns -1 for this nearly antipodal pair, so the next call shows what
    // calculate_distance does when the ellipsoidal method fails.
    ASSERT_EQ(geo_distance({0.0, 0.0}, {0.5 * deg, 179.7 * deg}, metres), -1);  // nearly antipodal
    DistanceDialogState state;
    state.from.fields.latitude = "0";
    state.from.fields.longitude = "0";
    state.to.fields.latitude = "0.5";
    state.to.fields.longitude = "179.7";
    // The call still succeeds: the ellipsoidal text becomes "Error" while the FAI distance is
    // still computed.
    ASSERT_EQ(calculate_distance(app_, state), 0);
    EXPECT_EQ(state.distance, "Error");
    EXPECT_EQ(state.fai, "19950249.79");
}

TEST_F(DistanceTool, FirstBadFieldIsReportedAndNothingComputed) {
    const PositionFields good_deg{"N 47", "E 8", "", "", ""};
    const PositionFields good_utm{"", "", "32T", "400000", "5200000"};
    struct Case {
        bool utm;
        PositionFields from, to;
        const char* text;
        const char* caption;
    };
    // FROM is read before TO, and within each end latitude before longitude, or zone before
    // easting before northing. Whitespace-only text counts as missing, and each field has its own
    // message text.
    const Case cases[] = {
        {false, {"", "", "", "", ""}, good_deg, "Missing input", "Reading FROM latitude"},
        {false, {"N 91", "", "", "", ""}, good_deg, "Bad latitude input", "Reading FROM latitude"},
        {false, {"N 47", " ", "", "", ""}, good_deg, "Missing input", "Reading FROM longitude"},
        {false, {"N 47", "E 8 x", "", "", ""}, good_deg, "Bad longitude input", "Reading FROM longitude"},
        {false, good_deg, {"", "E 8", "", "", ""}, "Missing input", "Reading TO latitude"},
        {false, good_deg, {"S", "E 8", "", "", ""}, "Bad latitude input", "Reading TO latitude"},
        {false, good_deg, {"N 47", "", "", "", ""}, "Missing input", "Reading TO longitude"},
        {false, good_deg, {"N 47", "E 180", "", "", ""}, "Bad longitude input", "Reading TO longitude"},
        {true, {"", "", "", "1", "1"}, good_utm, "Missing input", "Reading FROM zone"},
        {true, {"", "", "32A", "1", "1"}, good_utm, "Bad zone input", "Reading FROM zone"},
        {true, {"", "", "32T", "", "1"}, good_utm, "Missing input", "Reading FROM easting"},
        {true, {"", "", "32T", "4e5", "1"}, good_utm, "Bad input", "Reading FROM easting"},
        {true, {"", "", "32T", "1", ""}, good_utm, "Missing input", "Reading FROM northing"},
        {true, {"", "", "32T", "1", "x"}, good_utm, "Bad input", "Reading FROM northing"},
        {true, good_utm, {"", "", "", "1", "1"}, "Missing input", "Reading TO zone"},
        {true, good_utm, {"", "", "61T", "1", "1"}, "Bad input", "Reading TO zone"},
        {true, good_utm, {"", "", "32T", "", "1"}, "Missing input", "Reading TO easting"},
        {true, good_utm, {"", "", "32T", "1,2,3", "1"}, "Bad input", "Reading TO easting"},
        {true, good_utm, {"", "", "32T", "1", " "}, "Missing input", "Reading TO northing"},
        {true, good_utm, {"", "", "32T", "1", "--1"}, "Bad input", "Reading TO northing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + ": " + c.text);
        ui_.boxes.clear();
        DistanceDialogState state;
        state.utm = c.utm;
        state.from.fields = c.from;
        state.to.fields = c.to;
        // The sentinel shows that a refused calculation writes no result.
        state.distance = "kept";
        EXPECT_EQ(calculate_distance(app_, state), -1);
        EXPECT_EQ(state.distance, "kept");
        ASSERT_EQ(ui_.boxes.size(), 1U);
        EXPECT_EQ(ui_.boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(ui_.boxes[0].text, c.text);
        EXPECT_EQ(ui_.boxes[0].caption, c.caption);
    }
}

}  // namespace
}  // namespace zk
