// The IGC reader: each check with its message, the date header forms, the
// A record, midnight and the round trip through the writer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/geodesy/time_base.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_parse.h"
#include "igc_test_support.h"

namespace zk {
namespace {

// A valid B record, used wherever a test needs one fix that passes every check.
const char* const kGoodB = "B1357154730123N12416789WA-001201235";

std::string file_with(const std::string& date_line, const std::string& b_line) {
    return "AXZT001 x\r\n" + date_line + "\r\nHOPLTPILOT: x\r\n" + b_line + "\r\n";
}

TEST(IgcParse, PositionChecksReportCodeAndLine) {
    const struct {
        const char* b_line;
        int code;
    } cases[] = {
        {"B1x57154730123N12416789WA-001201235", 1},  {"B2457154730123N12416789WA-001201235", 2},
        {"B13x7154730123N12416789WA-001201235", 3},  {"B1360154730123N12416789WA-001201235", 4},
        {"B13571x4730123N12416789WA-001201235", 5},  {"B1357604730123N12416789WA-001201235", 6},
        {"B135715x730123N12416789WA-001201235", 7},  {"B1357159030123N12416789WA-001201235", 8},
        {"B13571547301x3N12416789WA-001201235", 9},  {"B1357154760001N12416789WA-001201235", 10},
        {"B1357154730123X12416789WA-001201235", 11}, {"B1357154730123N1x416789WA-001201235", 12},
        {"B1357154730123N18016789WA-001201235", 13}, {"B1357154730123N124167x9WA-001201235", 14},
        {"B1357154730123N12460001WA-001201235", 15}, {"B1357154730123N12416789XA-001201235", 16},
        {"B1357154730123N12416789W", 17},            {"B1357154730123N12416789WA-0x1201235", 18},
        {"B1357154730123N12416789WA0001201x35", 18}, {"B1357154730123N12416789WA00012", 18},
        {"B13", 3},
    };
    for (const auto& c : cases) {
        IgcParseResult r;
        // A failed file returns 0 and keeps no points, even though the earlier lines were fine.
        EXPECT_EQ(igc_parse(file_with("HFDTE150619", c.b_line), r), 0) << c.b_line;
        EXPECT_EQ(r.error, "Pos. error " + std::to_string(c.code) + " on line 4") << c.b_line;
        EXPECT_TRUE(r.points.empty());
    }
}

TEST(IgcParse, LimitValuesAreAccepted) {
    // 60000 thousandths and a fix character whose value is not checked.
    IgcParseResult r;
    // 89 degrees 60.000 minutes is 90 degrees and 179 degrees 60.000 minutes is 180, so both
    // limits are reached exactly; the validity V is read without complaint.
    ASSERT_EQ(igc_parse(file_with("HFDTE150619", "B2359598960000S17960000EV9999999999"), r), 1) << r.error;
    EXPECT_EQ(r.points[0].pressure_altitude, 99999);
    // The GNSS field is in metres and points keep tenths: 99999 becomes 999990.
    EXPECT_EQ(r.points[0].gps_altitude, 999990);
    EXPECT_EQ(r.points[0].longitude, 2147483647);  // 180 degrees east, just short of the wrap
}

TEST(IgcParse, DateHeaderForms) {
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"HFDTE010210", true},          {"HFDTEDATE:010210,01", true}, {"HFDTEDATE:010210", true},
        {"HFDTEDATE:010210,7", true},   {"HFDTE010210 ", false},       {"HFDTE01021", false},
        {"HFDTE000210", false},         {"HFDTE320210", false},        {"HFDTE011310", false},
        {"HFDTE010010", false},         {"HFDTEDATE:010210,", false},  {"HFDTEDATE:010210;01", false},
        {"HFDTEDATE:010210,0a", false}, {"HFDTEDATE: 010210", false},  {"HFDTE0102xx", false},
    };
    for (const auto& c : cases) {
        IgcParseResult r;
        const int n = igc_parse(file_with(c.line, kGoodB), r);
        if (c.ok) {
            ASSERT_EQ(n, 1) << c.line << ": " << r.error;
            const SystemTime t = date_from_timestamp(r.points[0].time);
            EXPECT_EQ(t.year, 2010) << c.line;
            EXPECT_EQ(t.month, 2) << c.line;
            EXPECT_EQ(t.day, 1) << c.line;
        } else {
            EXPECT_EQ(n, 0) << c.line;
            EXPECT_EQ(r.error, "Date error 1 on line 2") << c.line;
        }
    }
}

TEST(IgcParse, FileLevelChecks) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"AXZT001\r\nHFDTE010210\r\nHFDTE010210\r\n", "Multiple date lines"},
        {"AXZT001\r\nAXZT002\r\nHFDTE010210\r\n", "Multiple A-records"},
        {"AXZ\r\nHFDTE010210\r\n", "Too short A-record"},
        {"AX-T001\r\nHFDTE010210\r\n", "Bad IGC manufacturer found in the A-record"},
        {"AXZT0-1\r\nHFDTE010210\r\n", "Bad serial number found in the A-record"},
        {"AXZT01\r\nHFDTE010210\r\n", "Bad serial number found in the A-record"},
        {std::string("AXZT001\r\n") + kGoodB + "\r\nHFDTE010210\r\n", "Missing date line"},
        {std::string("HFDTE010210\r\n") + kGoodB + "\r\n", "No A-record found"},
        {"AXZT001\r\nHFDTE010210\r\nLXZT nothing\r\n", "No positions found"},
        {"", "No A-record found"},
    };
    for (const auto& c : cases) {
        IgcParseResult r;
        EXPECT_EQ(igc_parse(c.text, r), 0) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

TEST(IgcParse, ARecordLoggerIdentifier) {
    const struct {
        const char* a_line;
        const char* manufacturer;
        const char* logger;
    } cases[] = {{"AXSR", "XSR", "000"},
                 {"AXFH000,FLIGHT:2", "XFH", "000"},
                 {"AXCT2e4c7b47fdc80e2a", "XCT", "2e4"},
                 {"AXZT Flytec", "XZT", "000"},
                 {"AFLY05Q", "FLY", "05Q"}};
    for (const auto& c : cases) {
        IgcParseResult r;
        // These files use bare LF line ends.
        ASSERT_EQ(igc_parse(std::string(c.a_line) + "\nHFDTE010210\n" + kGoodB + "\n", r), 1) << r.error;
        EXPECT_EQ(r.manufacturer, c.manufacturer);
        EXPECT_EQ(r.logger_id, c.logger);
    }
}

TEST(IgcParse, MidnightAdvancesTheDayOnlyForJumpsOfAnHourOrMore) {
    // 23:59:59 to 00:00:01 steps back almost a day, so the day advances; 12:00:00 moves forward;
    // 11:30:00 steps back only half an hour, so it stays on the second day.
    const std::string text = std::string("AXZT001\r\nHFDTE010210\r\n") +
                             "B2359594730123N12416789WA0000000000\r\n"
                             "B0000014730123N12416789WA0000000000\r\n"
                             "B1200004730123N12416789WA0000000000\r\n"
                             "B1130004730123N12416789WA0000000000\r\n";
    IgcParseResult r;
    ASSERT_EQ(igc_parse(text, r), 4) << r.error;
    // The date header gives 2010-02-01; each expected time is that day's start plus seconds, plus
    // 86400 once the day has advanced.
    const uint32_t day = timestamp_from_date(SystemTime{2010, 2, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(r.points[0].time, day + 86399);
    EXPECT_EQ(r.points[1].time, day + 86400 + 1);
    EXPECT_EQ(r.points[2].time, day + 86400 + 43200);
    EXPECT_EQ(r.points[3].time, day + 86400 + 41400);  // back by half an hour: same day
    // Only the first parsed point starts a segment.
    EXPECT_EQ(r.points[0].flags, kSegmentStart);
    EXPECT_EQ(r.points[1].flags, 0);
}

TEST(IgcParse, ValuesLineEndsAndLongLines) {
    // LF-only line ends, a CR inside a line, and extension data past column 80.
    const std::string text = std::string("AXZT001\nHFDTE150619\n") + kGoodB + std::string(60, '7') + "\n" +
                             "B1357164730123S02034567EA00123-0010\rjunk\n";
    IgcParseResult r;
    ASSERT_EQ(igc_parse(text, r), 2) << r.error;
    EXPECT_EQ(r.points[0].latitude, 566721531);
    EXPECT_EQ(r.points[0].longitude, -1482715967);
    EXPECT_EQ(r.points[0].pressure_altitude, -12);
    // The GNSS field 01235 in metres comes back as 12350 tenths, so the 12345 the writer started
    // from is not restored.
    EXPECT_EQ(r.points[0].gps_altitude, 12350);
    EXPECT_EQ(r.points[1].latitude, -566721531);
    EXPECT_EQ(r.points[1].longitude, 245482634);
    // -0010 is accepted as a negative GNSS altitude of -10 m, stored as -100.
    EXPECT_EQ(r.points[1].gps_altitude, -100);
    EXPECT_EQ(r.points[1].depth, 0.0F);
}

TEST(IgcParse, ParseEncodeParseKeepsEveryPosition) {
    const std::vector<TrackPoint> original = igc_test::sample_track();
    IgcEncodeRequest request;
    request.points = original;
    request.fr_serial = "001";
    IgcEncoded first;
    ASSERT_GT(igc_encode(request, first), 0);
    IgcParseResult parsed;
    ASSERT_EQ(igc_parse(first.text, parsed), static_cast<int>(original.size())) << parsed.error;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const TrackPoint& a = original[i];
        const TrackPoint& b = parsed.points[i];
        EXPECT_EQ(b.time, a.time) << i;  // across midnight
        // Within half a thousandth of an arc-minute (99.4 semicircles).
        EXPECT_LE(std::abs(b.latitude - a.latitude), 100) << i;
        EXPECT_LE(std::abs(b.longitude - a.longitude), 100) << i;
        EXPECT_EQ(b.pressure_altitude, a.pressure_altitude) << i;
        // The writer keeps whole metres, rounding half up, and writes negative GNSS altitudes as
        // 0, so only that value comes back: 12345 returns as 12350.
        EXPECT_EQ(b.gps_altitude, a.gps_altitude < 0 ? 0 : (a.gps_altitude + 5) / 10 * 10) << i;
    }
    // From then on the positions are exact.
    request.points = parsed.points;
    IgcEncoded second;
    igc_encode(request, second);
    IgcParseResult again;
    igc_parse(second.text, again);
    EXPECT_EQ(again.points, parsed.points);
    EXPECT_EQ(second.text, first.text);
}

}  // namespace
}  // namespace zk
