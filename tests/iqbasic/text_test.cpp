// The IQ Basic texts on their own: parameter answers, list and waypoint lines,
// the upload text.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/model/system_time.h"
#include "devices/iqbasic/iqbasic_text.h"

namespace zk::iqbasic {
namespace {

// After the prefix, hex pairs are read least significant first: "71040000" is bytes 71 04 00 00,
// i.e. 0x00000471 = 1137; leading spaces are skipped, an empty value is 0, and an odd digit count
// or a non-hex digit is refused.
TEST(IqBasicText, ParameterAnswersAreLittleEndianHexPairs) {
    struct Case {
        const char* answer;
        ParameterResult result;
        uint32_t value;
    };
    const Case cases[] = {
        {"RPA_00_71040000", ParameterResult::Ok, 1137},
        {"RPA_00_  7104", ParameterResult::Ok, 0x0471},
        {"RPA_00_", ParameterResult::Ok, 0},
        {"RPA_00_ab", ParameterResult::Ok, 0xAB},
        {"RPA_00_710", ParameterResult::BadNumber, 0},
        {"RPA_00_7G", ParameterResult::BadNumber, 0},
        {"RPA_01_71", ParameterResult::WrongPrefix, 0},
        {"", ParameterResult::WrongPrefix, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Starting at 99 makes the Ok cases that expect 0 prove that the value was written.
        uint32_t value = 99;
        EXPECT_EQ(parse_parameter(c.answer, "RPA_00_", value), c.result);
        if (c.result == ParameterResult::Ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    uint32_t version = 0;
    // "5104" reads as 0x0451 = 1105, which version_text prints as "1.1.05".
    ASSERT_EQ(parse_parameter("RPA_02_5104", "RPA_02_", version), ParameterResult::Ok);
    EXPECT_EQ(version, 1105U);
    EXPECT_EQ(version_text(version), "1.1.05");
}

TEST(IqBasicText, FlightListLines) {
    FlightListEntry entry;
    // The date field reads as yy.mm.dd (2022-03-26), and the duration 2:03:04 gives 7384 seconds.
    ASSERT_TRUE(parse_flight_list_line(" 26; 22.03.26; 10:15:00; x; 2:03:04", entry));
    EXPECT_EQ(entry.number, 26);
    EXPECT_EQ(entry.duration, 2U * 3600 + 3 * 60 + 4);
    SystemTime date{};
    date.year = 2022;
    date.month = 3;
    date.day = 26;
    date.hour = 10;
    date.minute = 15;
    EXPECT_EQ(entry.start, timestamp_from_date(date));
    // The refused lines have only four fields, Feb 30, month 13, a non-numeric number, hour 24, or
    // a four-digit year field.
    for (const char* bad : {"26;22.03.26;10:15:00;2:03:04", "26;22.02.30;10:15:00;0;1:00:00",
                            "26;22.13.01;10:15:00;0;1:00:00", "x;22.03.26;10:15:00;0;1:00:00",
                            "26;22.03.26;24:15:00;0;1:00:00", "26;3000.03.26;10:15:00;0;1:00:00"}) {
        EXPECT_FALSE(parse_flight_list_line(bad, entry)) << bad;
    }
}

TEST(IqBasicText, WaypointLines) {
    WaypointLine w;
    // Zero means success; the latitude text 46'12.345 is 46 + 12.345 / 60 degrees, and the
    // expected values are in radians.
    ASSERT_EQ(parse_waypoint_line("TOP;N 46'12.345;E 007'30.5;1200", w), 0);
    EXPECT_EQ(identifier_from_name(w.collapsed), "TOP");
    EXPECT_EQ(w.altitude, 1200);
    EXPECT_NEAR(w.latitude, (46 + 12.345 / 60) * kDegreesToRadians, 1e-12);
    EXPECT_NEAR(w.longitude, (7 + 30.5 / 60) * kDegreesToRadians, 1e-12);
    // Lower-case hemisphere letters and spaces inside the fields are accepted, a missing altitude
    // gives 0, and the padded name still yields "TOP".
    ASSERT_EQ(parse_waypoint_line("top of hill   ;s  12 '05;w 100'00", w), 0);
    EXPECT_EQ(w.altitude, 0);
    EXPECT_EQ(identifier_from_name(w.collapsed), "TOP");
    EXPECT_LT(w.latitude, 0);
    EXPECT_LT(w.longitude, 0);

    struct Case {
        const char* line;
        int error;
    };
    // Errors by field: 1 empty name, 2 too few fields, 3 bad altitude, 4 bad latitude (90 degrees,
    // E as its letter, 60 minutes), 5 bad longitude (180 degrees, a trailing character).
    const Case cases[] = {
        {"   ;N 46'12.345;E 007'30.5;1200", 1}, {"TOP;N 46'12.345", 2},
        {"TOP;N 46'12.345;E 007'30.5;12a", 3}, {"TOP;N 90'00.000;E 007'30.5;1", 4},
        {"TOP;E 46'12.345;E 007'30.5;1", 4},   {"TOP;N 46'60.000;E 007'30.5;1", 4},
        {"TOP;N 46'12.345;E 180'00.0;1", 5},  {"TOP;N 46'12.345;E 007'30.5x;1", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_waypoint_line(c.line, w), c.error) << c.line;

    EXPECT_TRUE(is_list_end("Done"));
    EXPECT_TRUE(is_list_end(" no data"));
    // A full waypoint line whose name is "Done" is not taken as the end of the list.
    EXPECT_FALSE(is_list_end("Done;N 46'12.345;E 007'30.5"));
}

TEST(IqBasicText, UploadTextRoundsAndClamps) {
    Waypoint w;
    w.set_comment("A very long waypoint name");
    w.latitude = radians_to_semicircles(-(46 + 12.3456 / 60) * kDegreesToRadians);
    w.longitude = radians_to_semicircles((7 + 30.5 / 60) * kDegreesToRadians);
    w.altitude = 12000;
    // The text starts with the command line "ACT_32_00\r\n"; the name is cut to 16 characters, -46
    // degrees 12.3456 minutes rounds to 12.346, and altitude 12000 is clamped to 10000.
    EXPECT_EQ(waypoint_upload_text(w), "ACT_32_00\r\nA very long wayp;S  46'12.346;E 007'30.500; 10000;   400\r\n");
    w.set_comment("LOW");
    w.altitude = -3000;
    // Offset 11 skips the 11-character command line, and 17 characters cover the padded name field
    // and its ';'.
    EXPECT_EQ(waypoint_upload_text(w).substr(11, 17), "LOW             ;");
    // An altitude of -3000 is clamped to -2000.
    EXPECT_NE(waypoint_upload_text(w).find("; -2000;"), std::string::npos);
}

}  // namespace
}  // namespace zk::iqbasic
