/*
 * Tests the waypoint editor. waypoint_fields turns a Waypoint into editable texts in degrees or
 * UTM, and read_waypoint_fields parses them back into a Waypoint. It normalises the id, comment
 * and height, or shows one "Edit waypoint" error box and leaves the target as it was. The fixture
 * holds a reference waypoint to round-trip and compares whole Waypoint objects byte by byte.
 */
#include "analysis/tools/waypoint_fields.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/app/app.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

int32_t semicircles(double degrees) { return static_cast<int32_t>(std::lround(degrees * 2147483648.0 / 180.0)); }

class WaypointEditor : public ::testing::Test {
protected:
    WaypointEditor() {
        original_.set_id("NIE01");
        original_.set_comment("Niesen Kulm");
        original_.altitude = 2336;
        original_.type = 1;
        original_.time = 1100000000;
        original_.latitude = semicircles(46.645);
        original_.longitude = semicircles(7.651);
    }

    // Compares the raw bytes of the whole object, id and comment storage included, so any write to
    // w shows up.
    static bool same(const Waypoint& a, const Waypoint& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    ScriptedUi ui_;
    App app_{ui_};
    Waypoint original_;
};

TEST_F(WaypointEditor, FieldsReadBackToTheSameWaypoint) {
    const WaypointFields f = waypoint_fields(original_, false);
    EXPECT_EQ(f.id, "NIE01");
    EXPECT_EQ(f.height, "2336");
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.timestamp, "2024-11-08T11:33:20");
    // 46.645 degrees is 46 deg 38.7 min, which is 46 deg 38 min 42 s.
    EXPECT_EQ(f.latitude, "N 46  38  42.00");

    Waypoint w;
    ASSERT_EQ(read_waypoint_fields(app_, f, w), 0);
    EXPECT_EQ(w.id_text(), "NIE01");
    EXPECT_EQ(w.comment_text(), "Niesen Kulm");
    EXPECT_EQ(w.altitude, 2336);
    EXPECT_EQ(w.type, 1);
    EXPECT_EQ(w.time, original_.time);
    // The degree text holds hundredths of a second: about 3 mm.
    EXPECT_NEAR(w.latitude, original_.latitude, 1);
    EXPECT_NEAR(w.longitude, original_.longitude, 1);

    const WaypointFields u = waypoint_fields(original_, true);
    EXPECT_EQ(u.zone, "32T");
    ASSERT_EQ(read_waypoint_fields(app_, u, w), 0);
    // 120 units is about 1.0e-5 degree, roughly 1.1 m of latitude. 160 units of longitude at 46.6
    // N is also about 1 m, matching whole-metre UTM text.
    EXPECT_NEAR(w.latitude, original_.latitude, 120);  // whole metres
    EXPECT_NEAR(w.longitude, original_.longitude, 160);
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(WaypointEditor, TextsAreCleanedUp) {
    WaypointFields f = waypoint_fields(original_, false);
    f.id = "ab-1";
    f.comment = "Landing, west field!   ";
    f.height = "-3.6";
    f.type = 0;
    f.timestamp = " 1989-12-31T00:00:01 ";
    Waypoint w;
    ASSERT_EQ(read_waypoint_fields(app_, f, w), 0);
    // The id is upper-cased. In the comment, commas and '!' become '-' and trailing spaces are
    // dropped. The height -3.6 rounds to -4.
    EXPECT_EQ(w.id_text(), "AB-1");
    EXPECT_EQ(w.comment_text(), "Landing- west field-");
    EXPECT_EQ(w.altitude, -4);
    EXPECT_EQ(w.type, 0);
    // The trimmed timestamp reads back as time 1, so that text is one second after the start of
    // the count. One second earlier is refused below.
    EXPECT_EQ(w.time, 1U);
}

TEST_F(WaypointEditor, FirstBadFieldIsReportedAndNothingStored) {
    struct Case {
        std::function<void(WaypointFields&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {[](auto& f) { f.id = " "; }, "Missing ID input"},
        {[](auto& f) { f.id = "AB*"; }, "Bad ID"},
        {[](auto& f) { f.id = "ABCDEFG"; }, "Bad ID"},
        {[](auto& f) { f.id = "AB 1"; }, "Bad ID"},
        {[](auto& f) { f.height = ""; }, "Missing height input"},
        {[](auto& f) { f.height = "12m"; }, "Bad height"},
        {[](auto& f) { f.timestamp = ""; }, "Missing timestamp input"},
        {[](auto& f) { f.timestamp = "2025-06-01 10:00:00"; }, "Bad timestamp input"},
        {[](auto& f) { f.timestamp = "2025-02-29T10:00:00"; }, "Bad timestamp input"},
        {[](auto& f) { f.timestamp = "2025-06-01T24:00:00"; }, "Bad timestamp input"},
        {[](auto& f) { f.timestamp = "1989-12-30T23:59:59"; }, "Bad timestamp input"},
        {[](auto& f) { f.latitude = ""; }, "Missing latitude input"},
        {[](auto& f) { f.latitude = "N 90"; }, "Bad latitude input"},
        {[](auto& f) { f.longitude = "\t"; }, "Missing longitude input"},
        {[](auto& f) { f.longitude = "E 8 x"; }, "Bad longitude input"},
        {[](auto& f) { f.utm = true; f.zone = ""; }, "Missing zone input"},
        {[](auto& f) { f.utm = true; f.zone = "32"; }, "Bad zone input"},
        {[](auto& f) { f.utm = true; f.easting = ""; }, "Missing easting input"},
        {[](auto& f) { f.utm = true; f.easting = "4OO000"; }, "Bad easting character"},
        {[](auto& f) { f.utm = true; f.easting = "1000001"; }, "Easting value out of range"},
        {[](auto& f) { f.utm = true; f.easting = "-1"; }, "Easting value out of range"},
        {[](auto& f) { f.utm = true; f.northing = ""; }, "Missing northing input"},
        {[](auto& f) { f.utm = true; f.northing = "5e6"; }, "Bad northing character"},
        {[](auto& f) { f.utm = true; f.northing = "20000000.5"; }, "Northing value out of range"},
        // The first failure wins.
        {[](auto& f) { f.id = ""; f.height = ""; f.latitude = ""; }, "Missing ID input"},
    };
    const WaypointFields utm_fields = waypoint_fields(original_, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui_.boxes.clear();
        WaypointFields f = waypoint_fields(original_, false);
        // The UTM texts of the same waypoint are copied in, so cases that switch utm on fail only
        // on the field they edit.
        f.zone = utm_fields.zone;
        f.easting = utm_fields.easting;
        f.northing = utm_fields.northing;
        c.edit(f);
        // w starts as a copy of the original, so same() proves that a failed read stored nothing.
        Waypoint w = original_;
        EXPECT_EQ(read_waypoint_fields(app_, f, w), -1);
        EXPECT_TRUE(same(w, original_));
        ASSERT_EQ(ui_.boxes.size(), 1U);
        EXPECT_EQ(ui_.boxes[0].text, c.message);
        EXPECT_EQ(ui_.boxes[0].caption, "Edit waypoint");
    }
}

}  // namespace
}  // namespace zk
