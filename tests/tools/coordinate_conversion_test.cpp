/*
 * Tests the coordinate conversion tool. It fills the UTM fields of a ConversionFields from its
 * degree texts, or the degree fields from the UTM texts, and reports the first unreadable field in
 * a single message box through the App's Ui. Each test gets a ScriptedUi, whose boxes list the
 * tests inspect, and an App built on it.
 */
#include "analysis/tools/coordinate_conversion.h"

#include <gtest/gtest.h>

#include "core/app/app.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

class Conversion : public ::testing::Test {
protected:
    ScriptedUi ui_;
    // app_ is declared after ui_, so the Ui already exists when App is constructed with it.
    App app_{ui_};
};

TEST_F(Conversion, DegreesToUtmWithAutomaticAndForcedZone) {
    // Fields run zone, easting, northing, latitude, longitude. An empty zone is derived from the
    // position: 0 N 3 E lies on zone 31's central meridian, which gives easting 500000 and
    // northing 0.
    ConversionFields f{"", "", "", "N 0", "E 3"};
    ASSERT_EQ(convert_to_utm(app_, f), 0);
    EXPECT_EQ(f.zone, "31N");
    EXPECT_EQ(f.easting, "0500000.0000");
    EXPECT_EQ(f.northing, "0000000.0000");

    f = {"32X", "", "", "60 0 0", "5"};  // the letter is ignored, the number forces the zone
    ASSERT_EQ(convert_to_utm(app_, f), 0);
    EXPECT_EQ(f.zone, "32V");
    f.zone = "31v";
    ASSERT_EQ(convert_to_utm(app_, f), 0);
    EXPECT_EQ(f.zone, "31V");
    // Forced into zone 31, whose central meridian is 3 E, a point at 5 E gets an easting above
    // 500000.
    EXPECT_GT(std::stod(f.easting), 500000.0);  // east of the zone's central meridian
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(Conversion, UtmToDegreesAndBack) {
    ConversionFields f{"31N", "500000", "0", "", ""};
    ASSERT_EQ(convert_to_degrees(app_, f), 0);
    // Degrees are written as hemisphere, degrees, minutes and seconds with five decimals.
    // Longitude degrees are padded to three digits.
    EXPECT_EQ(f.latitude, "N 00 00 00.00000");
    EXPECT_EQ(f.longitude, "E 003 00 00.00000");

    f = {"", "", "", "S 33 51 35.9", "E 151 12 40.1"};
    ASSERT_EQ(convert_to_utm(app_, f), 0);
    EXPECT_EQ(f.zone, "56H");
    f.latitude.clear();
    f.longitude.clear();
    ASSERT_EQ(convert_to_degrees(app_, f), 0);
    // Only the text up to hundredths of a second is compared, because the round trip through UTM
    // may change the later digits.
    EXPECT_EQ(f.latitude.substr(0, 13), "S 33 51 35.90");
    EXPECT_EQ(f.longitude.substr(0, 14), "E 151 12 40.10");
}

TEST_F(Conversion, FractionOfTheSecondCarries) {
    const double arc_seconds_per_radian = 206264.8062471;
    // 59.999996 s rounds to 60.00000 at five decimals, and the carry turns 1 degree 0 min 60 s
    // into 1 degree 1 min 0 s.
    EXPECT_EQ(format_dms5_text((3600 + 59.999996) / arc_seconds_per_radian, CoordAxis::Latitude),
              "N 01 01 00.00000");
    EXPECT_EQ(format_dms5_text(-(10 * 3600 + 59 * 60 + 59.999999) / arc_seconds_per_radian, CoordAxis::Longitude),
              "W 011 00 00.00000");
    EXPECT_EQ(format_dms5_text((7 * 3600 + 5 * 60 + 3.25) / arc_seconds_per_radian, CoordAxis::Longitude),
              "E 007 05 03.25000");
}

TEST_F(Conversion, FirstBadFieldIsReported) {
    struct Case {
        bool to_utm;
        ConversionFields fields;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {true, {"", "", "", "", "E 8"}, "Missing input", "Decoding latitude string"},
        {true, {"", "", "", "N 90", "E 8"}, "Bad latitude input", "Decoding latitude string"},
        {true, {"", "", "", "N 47", ""}, "Missing input", "Decoding longitude string"},
        {true, {"", "", "", "N 47", "E8x"}, "Bad longitude input", "Decoding longitude string"},
        {true, {"0X", "", "", "N 47", "E 8"}, "Bad zone input", "Decoding zone string"},
        {false, {"", "1", "1", "", ""}, "Missing input", "Decoding zone string"},
        {false, {"32I", "1", "1", "", ""}, "Bad input", "Decoding zone string"},
        {false, {"32T", "", "1", "", ""}, "Missing input", "Decoding easting string"},
        {false, {"32T", "1 2", "1", "", ""}, "Bad input", "Decoding easting string"},
        {false, {"32T", "1", "", "", ""}, "Missing input", "Decoding northing string"},
        {false, {"32T", "1", "n", "", ""}, "Bad input", "Decoding northing string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + ": " + c.text);
        ui_.boxes.clear();
        ConversionFields f = c.fields;
        // A failed conversion returns -1 and leaves the zone and latitude texts exactly as they
        // were typed.
        EXPECT_EQ(c.to_utm ? convert_to_utm(app_, f) : convert_to_degrees(app_, f), -1);
        EXPECT_EQ(f.zone, c.fields.zone);
        EXPECT_EQ(f.latitude, c.fields.latitude);
        ASSERT_EQ(ui_.boxes.size(), 1U);
        EXPECT_EQ(ui_.boxes[0].text, c.text);
        EXPECT_EQ(ui_.boxes[0].caption, c.caption);
    }
}

}  // namespace
}  // namespace zk
