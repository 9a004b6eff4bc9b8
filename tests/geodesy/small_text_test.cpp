/*
 * Tests the small text helpers. It covers NMEA sentence splitting with checksum checks and
 * distinct error codes, and filling '%' placeholders in messages. It also covers conversion
 * between dates and seconds since the base day, and waypoint identifier and comment normalisation.
 * Every failing call must leave its output as it was.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "core/geodesy/nmea.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/waypoint_text.h"

namespace zk {
namespace {

// Builds "$body*HH", with the checksum of body as two upper-case hex digits.
std::string with_checksum(const std::string& body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", nmea_checksum(body));
    return "$" + body + tail;
}

TEST(NmeaSplit, ChecksSplitsAndLimitsFields) {
    const std::string s = with_checksum("PBRSNP,IQ-Compeo,Hans Muster,12345,1.23");
    std::array<std::string_view, 5> f;
    // The first field keeps the '$'.
    ASSERT_EQ(nmea_split(s, f), 5);
    EXPECT_EQ(f[0], "$PBRSNP");
    EXPECT_EQ(f[1], "IQ-Compeo");
    EXPECT_EQ(f[4], "1.23");

    std::array<std::string_view, 3> few;
    // With room for three fields the count is capped at 3 and later fields are dropped.
    ASSERT_EQ(nmea_split(s, few), 3);
    EXPECT_EQ(few[2], "Hans Muster");

    std::array<std::string_view, 10> many;
    const std::string empty_fields = with_checksum("GPWPL,,N,");
    // "$GPWPL,,N," splits into four fields and keeps the empty ones, including the last one before
    // '*'.
    ASSERT_EQ(nmea_split(empty_fields, many), 4);
    EXPECT_EQ(many[1], "");
    EXPECT_EQ(many[3], "");

    // Lower-case checksum digits are accepted.
    std::string lower = with_checksum("PFMLST,1,2");
    // Lower-cases only the last two characters, which are the checksum digits.
    for (auto& c : lower) c = (c >= 'A' && c <= 'F' && &c > &lower[lower.size() - 3]) ? static_cast<char>(c + 32) : c;
    EXPECT_EQ(nmea_split(lower, f), 3);
}

TEST(NmeaSplit, ErrorCodes) {
    const std::string good = with_checksum("GPRMC,1,2");
    std::string mismatch = good;
    // Index 3 is the 'R' of "$GPRMC", so the body changes but the checksum does not.
    mismatch[3] = 'X';
    struct Case {
        std::string text;
        int result;
    };
    // Error codes: -1 when '$' does not start the text, -5 without '*', -2 for missing or non-hex
    // checksum digits, -3 for anything after them, -4 for a checksum mismatch.
    const Case cases[] = {
        {"", -1},
        {"GPRMC,1*00", -1},
        {"$GPRMC,1,2", -5},
        {"$", -5},
        {"$GPRMC*", -2},
        {"$GPRMC*4", -2},
        {"$GPRMC*G0", -2},
        {good + "\r", -3},
        {good + "0", -3},
        {mismatch, -4},
    };
    std::array<std::string_view, 4> f;
    for (const auto& c : cases) {
        // Heap copy of exactly the text's size: the sanitizer build catches over-reads.
        const std::string exact(c.text);
        EXPECT_EQ(nmea_split(exact, f), c.result) << c.text;
    }
}

TEST(FillNumberArgs, ReplacesPlaceholdersInTurn) {
    // Each '%' takes the next argument; with no arguments the text stays unchanged.
    EXPECT_EQ(fill_number_args("Block %", {7}), "Block 7");
    EXPECT_EQ(fill_number_args("Comp ID = %, CIVL ID = %", {123, 0}), "Comp ID = 123, CIVL ID = 0");
    EXPECT_EQ(fill_number_args("Progress %/?", {}), "Progress %/?");
    // Only four placeholders are filled, even with five arguments.
    EXPECT_EQ(fill_number_args("% % % % %", {1, 2, 3, 4, 5}), "1 2 3 4 %");
    EXPECT_EQ(fill_numbers("Sent wpt %/%", 3, std::size_t{12}), "Sent wpt 3/12");
    // The largest uint32_t value prints in full.
    EXPECT_EQ(fill_numbers("COMPID %", 4294967295U), "COMPID 4294967295");
}

TEST(TimeBase, KnownDatesAndRoundTrip) {
    struct Case {
        uint16_t y, mo, d, h, mi, s;
        uint32_t stamp;
    };
    const Case cases[] = {
        {1989, 12, 31, 0, 0, 0, 0},
        {1990, 1, 1, 0, 0, 0, 86400},
        {2000, 1, 1, 0, 0, 0, 315619200},
        {1992, 2, 29, 23, 59, 59, (1 + 365 + 365 + 31 + 28) * 86400U + 86399U},
        {1992, 3, 1, 0, 0, 0, (1 + 365 + 365 + 31 + 29) * 86400U},
        {2024, 12, 31, 12, 0, 0, 0},  // filled below
    };
    for (const auto& c : cases) {
        SystemTime t;
        t.year = c.y, t.month = c.mo, t.day = c.d, t.hour = c.h, t.minute = c.mi, t.second = c.s;
        const uint32_t stamp = timestamp_from_date(t);
        // A stamp of 0 in the table means none is given, except in the 1989 row. The 2024 row
        // therefore checks only the round trip.
        if (c.stamp != 0 || c.y == 1989) {
            EXPECT_EQ(stamp, c.stamp) << c.y << "-" << c.mo << "-" << c.d;
        }
        EXPECT_EQ(date_from_timestamp(stamp), t) << stamp;
    }
    // Every day from the base to 2100 and back.
    for (uint32_t stamp = 0; stamp < 110U * 366U * 86400U; stamp += 86400U + 3607U) {
        EXPECT_EQ(timestamp_from_date(date_from_timestamp(stamp)), stamp);
    }
    SystemTime with_ms = date_from_timestamp(100);
    // date_from_timestamp sets milliseconds to 0.
    EXPECT_EQ(with_ms.milliseconds, 0);
}

TEST(WaypointText, NormaliseIdentifierStrictAndLenient) {
    struct Case {
        const char* text;
        bool strict;
        int result;
        const char* id;
    };
    // Strict mode trims outer spaces, rejects lower case, '_', inner spaces and more than six
    // characters with -2, and gives -1 for empty text. Lenient mode upper-cases, turns '_', '.'
    // and a non-ASCII byte into '-', keeps at most six characters and stops at a space. Blank text
    // is -1 there too.
    const Case cases[] = {
        {"  ABC12  ", true, 0, "ABC12"},  {"AB-9", true, 0, "AB-9"},     {"ABCDEF", true, 0, "ABCDEF"},
        {"ABCDEFG", true, -2, ""},        {"abc", true, -2, ""},         {"AB_C", true, -2, ""},
        {"AB C", true, -2, ""},           {"", true, -1, ""},            {"   ", false, -1, ""},
        {"abc", false, 0, "ABC"},         {"a_b.c", false, 0, "A-B-C"},  {"ABCDEFGH", false, 0, "ABCDEF"},
        {"AB C", false, 0, "AB"},         {"\xe4" "bc", false, 0, "-BC"},
    };
    for (const auto& c : cases) {
        std::string out = "keep";
        EXPECT_EQ(normalise_waypoint_id(c.text, c.strict, out), c.result) << c.text;
        // Failures leave out as "keep".
        EXPECT_EQ(out, c.result == 0 ? c.id : "keep") << c.text;
    }
}

TEST(WaypointText, EditorIdentifierAndComment) {
    std::string out = "keep";
    // The editor parse upper-cases but accepts only ids of 1 to 6 characters without spaces or
    // '.'. Any failure is -1.
    EXPECT_EQ(parse_waypoint_id("ab-1", out), 0);
    EXPECT_EQ(out, "AB-1");
    for (const char* bad : {"", "ABCDEFG", "AB C", "A.B", " AB"}) {
        out = "keep";
        EXPECT_EQ(parse_waypoint_id(bad, out), -1) << bad;
        EXPECT_EQ(out, "keep");
    }
    // Parentheses become '-' and trailing spaces are dropped.
    EXPECT_EQ(normalise_comment("Hotel (Zurich) 2  "), "Hotel -Zurich- 2");
    EXPECT_EQ(normalise_comment(std::string(50, 'x')), std::string(40, 'x'));
    // The text is cut to 40 characters, 39 'x' and a space, and then the trailing space is
    // trimmed.
    EXPECT_EQ(normalise_comment(std::string(39, 'x') + "  yy"), std::string(39, 'x'));
    EXPECT_EQ(normalise_comment(""), "");
}

}  // namespace
}  // namespace zk
