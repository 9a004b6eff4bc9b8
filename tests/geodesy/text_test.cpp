/*
 * Table tests for the coordinate text parsers and the DMS formatters. parse_coord_text reads
 * free-form degrees, minutes and seconds into radians. parse_coord_field needs a hemisphere
 * letter, writes degrees and returns the offset after the field. The other parsers read UTM zones,
 * decimal numbers, run-together NMEA degree-minutes and hhmmss times. Each writes its outputs only
 * on success, which the sentinel values check.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/geodesy/text.h"
#include "core/geodesy/units.h"

namespace zk {
namespace {

constexpr double kDeg = kDegreesToRadians;
// A sentinel every failed parse must leave in place.
constexpr double kUntouched = 999.0;

struct CoordCase {
    const char* text;
    CoordAxis axis;
    bool ok;
    double degrees;
};

TEST(ParseCoordText, Table) {
    const auto lat = CoordAxis::Latitude, lon = CoordAxis::Longitude;
    // Parts combine as d + m/60 + s/3600, so "s 10 30 36" is -(10 + 0.5 + 0.01) = -10.51. The
    // limit, 90 for latitude and 180 for longitude, is refused even as 90 00 00.0. Minutes and
    // seconds must stay below 60, only the last number may carry a fraction, and at most three
    // numbers are read. The letter must fit the axis and cannot be combined with a sign, and a
    // comma can serve as the decimal point.
    const CoordCase cases[] = {
        {"47.5", lat, true, 47.5},
        {"  N 60 30", lat, true, 60.5},
        {"-10,5", lat, true, -10.5},
        {"s 10 30 36", lat, true, -10.51},
        {"+ 5 6.5  ", lat, true, 5.0 + 6.5 / 60},
        {"89 59 59.99", lat, true, 89 + 59 / 60.0 + 59.99 / 3600},
        {"N89.999999", lat, true, 89.999999},
        {"W 179 59.999", lon, true, -(179 + 59.999 / 60)},
        {"e007 26 35.50", lon, true, 7 + 26 / 60.0 + 35.5 / 3600},
        {"12.", lon, true, 12.0},
        {"0", lat, true, 0.0},
        {"90", lat, false, 0},
        {"N 90 0", lat, false, 0},
        {"90 00 00.0", lat, false, 0},
        {"180", lon, false, 0},
        {"W 180 0.0", lon, false, 0},
        {"47 5 A", lat, false, 0},
        {"47 A", lat, false, 0},
        {"47 60", lat, false, 0},
        {"47 10 60", lat, false, 0},
        {"47.5 30", lat, false, 0},
        {"47 10.5 30", lat, false, 0},
        {"47 10 20 30", lat, false, 0},
        {"E 47", lat, false, 0},
        {"N 8", lon, false, 0},
        {"", lat, false, 0},
        {"   ", lat, false, 0},
        {"N", lat, false, 0},
        {"-", lon, false, 0},
        {"N -5", lat, false, 0},
        {"99999999999999999999999", lat, false, 0},
        {"5..5", lat, false, 0},
    };
    for (const auto& c : cases) {
        double rad = kUntouched;
        const int r = parse_coord_text(c.text, c.axis, rad);
        if (c.ok) {
            ASSERT_EQ(r, 0) << c.text;
            // Results are compared in radians.
            EXPECT_NEAR(rad, c.degrees * kDeg, 1e-12) << c.text;
        } else {
            EXPECT_LT(r, 0) << c.text;
            EXPECT_EQ(rad, kUntouched) << c.text;
        }
    }
}

TEST(ParseCoordText, NeverReadsPastTheViewEnd) {
    // The view ends before a character that would make the text invalid or different.
    const std::string backing = "47 30X";
    double rad = 0;
    // Had the parser read the 'X' beyond the five-character view, the text would fail. The result
    // of 47.5 degrees shows it stopped at the view's end.
    ASSERT_EQ(parse_coord_text(std::string_view(backing).substr(0, 5), CoordAxis::Latitude, rad), 0);
    EXPECT_NEAR(rad, 47.5 * kDeg, 1e-12);
    // Every prefix of a long text, each in a heap buffer of exactly its size.
    const std::string full = "S 47 30 15.25";
    for (std::size_t n = 0; n <= full.size(); ++n) {
        const std::string piece = full.substr(0, n);
        // Results are ignored here; only the memory access is checked.
        parse_coord_text(piece, CoordAxis::Latitude, rad);
        double deg = 0;
        parse_coord_field(piece, CoordAxis::Latitude, deg);
    }
}

TEST(ParseCoordField, ReturnsTheOffsetAfterTheField) {
    struct Case {
        const char* text;
        CoordAxis axis;
        int end;
        double degrees;
    };
    // The end offset is the length of the first field: "N 46 58 21.23" has 13 characters. Unlike
    // parse_coord_text, the value is in degrees, so "w 1 30.5" is -(1 + 30.5/60) = -1.508333.
    const Case cases[] = {
        {"N 46 58 21.23 E 007 26 35.50 500", CoordAxis::Latitude, 13, 46 + 58 / 60.0 + 21.23 / 3600},
        {"E 007 26 35.50 500 comment", CoordAxis::Longitude, 14, 7 + 26 / 60.0 + 35.5 / 3600},
        {"s12.25 x", CoordAxis::Latitude, 6, -12.25},
        {"w 1 30.5", CoordAxis::Longitude, 8, -1.5083333333333333},
        {"46 58", CoordAxis::Latitude, -1, 0},    // letter is mandatory
        {"+46 58", CoordAxis::Latitude, -1, 0},   // no signs
        {"N 90 00", CoordAxis::Latitude, -1, 0},
        {"E 180", CoordAxis::Longitude, -1, 0},
        {"N", CoordAxis::Latitude, -1, 0},
        {"", CoordAxis::Latitude, -1, 0},
    };
    for (const auto& c : cases) {
        double deg = kUntouched;
        const int end = parse_coord_field(c.text, c.axis, deg);
        EXPECT_EQ(end, c.end) << c.text;
        // Only a positive end means a value was written.
        EXPECT_NEAR(deg, c.end > 0 ? c.degrees : kUntouched, 1e-12) << c.text;
    }
}

TEST(ParseZoneText, Table) {
    struct Case {
        const char* text;
        int result;
        int zone;
        char band;
    };
    // Codes: -1 for a zone above 60 or overflowing digits, -2 for a missing or zero zone, -3 for a
    // missing or invalid band letter (A, I, O, Y and Z are refused), -4 for anything after the
    // band. Spaces around the parts are allowed, and the band is upper-cased.
    const Case cases[] = {
        {"32v", 0, 32, 'V'}, {" 32 V ", 0, 32, 'V'}, {"1C", 0, 1, 'C'}, {"60X", 0, 60, 'X'}, {"33b", 0, 33, 'B'},
        {"61V", -1, 0, 0},   {"999999999999V", -1, 0, 0}, {"0V", -2, 0, 0}, {"V", -2, 0, 0}, {"", -2, 0, 0},
        {"32A", -3, 0, 0},   {"32I", -3, 0, 0},  {"32O", -3, 0, 0}, {"32Y", -3, 0, 0}, {"32Z", -3, 0, 0},
        {"32", -3, 0, 0},    {"32 1", -3, 0, 0}, {"32VV", -4, 0, 0}, {"32V x", -4, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t zone = 77;
        char band = '?';
        EXPECT_EQ(parse_zone_text(c.text, zone, band), c.result) << c.text;
        EXPECT_EQ(zone, c.result == 0 ? c.zone : 77) << c.text;
        EXPECT_EQ(band, c.result == 0 ? c.band : '?') << c.text;
    }
}

TEST(ParseDecimalText, Table) {
    struct Case {
        const char* text;
        int result;
        double value;
    };
    // Codes: -1 when no digit starts the number (".5", "-", blank text), -2 above 2147483647, -4
    // for trailing characters. A comma works as the decimal point, and "5." is allowed.
    const Case cases[] = {
        {"123", 0, 123.0},      {" -12,5 ", 0, -12.5},   {"+0.25", 0, 0.25},    {"2147483647", 0, 2147483647.0},
        {"5.", 0, 5.0},         {"2147483648", -2, 0},   {"99999999999999999999", -2, 0},
        {"", -1, 0},            {"  ", -1, 0},           {"abc", -1, 0},        {"-", -1, 0},
        {".5", -1, 0},          {"12a", -4, 0},          {"1 2", -4, 0},        {"1.2.3", -4, 0},
    };
    for (const auto& c : cases) {
        double v = kUntouched;
        EXPECT_EQ(parse_decimal_text(c.text, v), c.result) << c.text;
        EXPECT_EQ(v, c.result == 0 ? c.value : kUntouched) << c.text;
    }
}

TEST(RunTogetherDegreeMinutes, Table) {
    // pi / 10800, the radians in one arc-minute.
    constexpr double kMin = 0.0002908882086657;  // radians per arc-minute
    struct Case {
        const char* text;
        int kind;  // 0 ddmm latitude, 1 ddmm longitude, 2 dddmm
        bool ok;
        double minutes;
    };
    // The two digits before the '.' (or the end) are minutes and the digits before them are
    // degrees, so "4807.038N" is 48 * 60 + 7.038 = 2887.038 minutes. The ddmm forms need the '.'
    // and a closing letter that fits the axis; S and W negate. dddmm takes no letter or sign and
    // needs no '.'. 90 and 180 degrees are refused.
    const Case cases[] = {
        {"4807.038N", 0, true, 48 * 60 + 7.038},
        {"4807.038s", 0, true, -(48 * 60 + 7.038)},
        {"01131.000E", 1, true, 11 * 60 + 31.0},
        {"17959.999W", 1, true, -(179 * 60 + 59.999)},
        {"8959.9N", 0, true, 89 * 60 + 59.9},
        {"9000.0N", 0, false, 0},
        {"18000.0E", 1, false, 0},
        {"4807N", 0, false, 0},        // '.' is mandatory
        {"4807.038", 0, false, 0},     // hemisphere letter is mandatory
        {"4807.038E", 0, false, 0},
        {"4807.038 N", 0, false, 0},
        {"4807.038NX", 0, false, 0},
        {"", 0, false, 0},
        {"4807.038", 2, true, 48 * 60 + 7.038},
        {"01131", 2, true, 11 * 60 + 31.0},
        {"17959.9", 2, true, 179 * 60 + 59.9},
        {"18000", 2, false, 0},
        {"4807.038N", 2, false, 0},
        {"-4807.0", 2, false, 0},
        {"", 2, false, 0},
    };
    for (const auto& c : cases) {
        double rad = kUntouched;
        // Kind 2 picks the letterless parser, and the other kinds choose the axis for the ddmm
        // parser.
        const int r = c.kind == 2 ? parse_dddmm_text(c.text, rad)
                                  : parse_ddmm_text(c.text, c.kind == 0 ? CoordAxis::Latitude : CoordAxis::Longitude, rad);
        if (c.ok) {
            ASSERT_EQ(r, 0) << c.text;
            EXPECT_NEAR(rad, c.minutes * kMin, 1e-12) << c.text;
        } else {
            EXPECT_LT(r, 0) << c.text;
            EXPECT_EQ(rad, kUntouched) << c.text;
        }
    }
}

TEST(ParseHhmmssText, Table) {
    struct Case {
        const char* text;
        bool ok;
        int seconds;
        double fraction;
    };
    // A lone "5" reads as 5 seconds, while 24:00:00 and colon-separated text are refused.
    // "235959.75" gives 86399 s and a fraction of 0.75.
    const Case cases[] = {
        {"123519", true, 12 * 3600 + 35 * 60 + 19, 0.0}, {"235959.75", true, 86399, 0.75},
        {"000000", true, 0, 0.0},                         {"5", true, 5, 0.0},
        {"240000", false, 0, 0},                          {"12:35:19", false, 0, 0},
        {"", false, 0, 0},                                {".5", false, 0, 0},
        {"1235x", false, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t s = -7;
        double f = kUntouched;
        const int r = parse_hhmmss_text(c.text, s, f);
        // On failure both outputs keep their sentinels.
        EXPECT_EQ(r == 0, c.ok) << c.text;
        EXPECT_EQ(s, c.ok ? c.seconds : -7) << c.text;
        EXPECT_NEAR(f, c.ok ? c.fraction : kUntouched, 1e-12) << c.text;
    }
}

TEST(FormatDmsText, LayoutAndHemispheres) {
    // Hundredths of an arc-second: 47 degrees 05 minutes 30.25 seconds is 16953025.
    const int32_t v = ((47 * 60 + 5) * 60 + 30) * 100 + 25;
    // Latitude degrees take two digits and longitude degrees three. The parts are zero-padded and
    // separated by two spaces.
    EXPECT_EQ(format_dms_text(v, CoordAxis::Latitude), "N 47  05  30.25");
    EXPECT_EQ(format_dms_text(-v, CoordAxis::Latitude), "S 47  05  30.25");
    EXPECT_EQ(format_dms_text(v, CoordAxis::Longitude), "E 047  05  30.25");
    EXPECT_EQ(format_dms_text(-v, CoordAxis::Longitude), "W 047  05  30.25");
    EXPECT_EQ(format_dms_text(0, CoordAxis::Latitude), "N 00  00  00.00");
    // INT32_MIN semicircles is 180 degrees west.
    EXPECT_EQ(format_dms_text(semicircles_to_centiseconds(INT32_MIN), CoordAxis::Longitude), "W 180  00  00.00");
}

TEST(FormatDmsFineText, FiveDecimalsWithCarry) {
    // 206264.806... arc-seconds make one radian.
    constexpr double kRadPerSecond = 1.0 / 206264.8062471;
    struct Case {
        double arc_seconds;
        CoordAxis axis;
        const char* text;
    };
    // Rounding to five decimals carries over: 59.999996 seconds becomes 60.00000, so 12 degrees 59
    // minutes rolls over to 13 00 00.00000. 179 59 59.99999 already has five decimals and does not
    // carry.
    const Case cases[] = {
        {(47 * 60 + 5) * 60 + 30.25, CoordAxis::Latitude, "N 47 05 30.25000"},
        {-((8 * 60 + 10) * 60 + 1.0), CoordAxis::Longitude, "W 008 10 01.00000"},
        {(12 * 60 + 59) * 60 + 59.999996, CoordAxis::Latitude, "N 13 00 00.00000"},  // carries into the degree
        {-(5 * 60 + 59.999999), CoordAxis::Latitude, "S 00 06 00.00000"},
        {(179 * 60 + 59) * 60 + 59.99999, CoordAxis::Longitude, "E 179 59 59.99999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_dms_fine_text(c.arc_seconds * kRadPerSecond, c.axis), c.text) << c.arc_seconds;
    }
}

}  // namespace
}  // namespace zk
