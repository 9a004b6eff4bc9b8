// The number, time and flight-list forms of command line values.
#include <gtest/gtest.h>

#include "app/batch/number_forms.h"

namespace zk {
namespace {

// Each text goes through both parsers. The unsigned form refuses any sign. The signed form takes
// one sign, with spaces allowed around it. Empty or blank text reads as zero, and so does a lone
// "-" in the signed form.
TEST(NumberForms, UnsignedAndSigned) {
    const struct {
        const char* text;
        int unsigned_result;  // 0 ok, -1 refused
        int32_t unsigned_value;
        int signed_result;
        int32_t signed_value;
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"   ", 0, 0, 0, 0},
        {"42", 0, 42, 0, 42},
        {"  42  ", 0, 42, 0, 42},
        {"4 2", -1, 0, -1, 0},
        {"-42", -1, 0, 0, -42},
        {"+ 42", -1, 0, 0, 42},
        {" - 42 ", -1, 0, 0, -42},
        {"-", -1, 0, 0, 0},
        {"--1", -1, 0, -1, 0},
        {"12a", -1, 0, -1, 0},
        {"2147483647", 0, 2147483647, 0, 2147483647},
        {"2147483648", -1, 0, -1, 0},  // would not fit
        {"2147483649", -1, 0, -1, 0},
        {"2147483650", -1, 0, -1, 0},  // 214748365 already exceeds the limit before the last digit
        {"0000000000012", 0, 12, 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        EXPECT_EQ(parse_unsigned_value(c.text, value), c.unsigned_result);
        // The value is compared only when the parse succeeds; these cases say nothing about what a
        // refused parse leaves in it.
        if (c.unsigned_result == 0) {
            EXPECT_EQ(value, c.unsigned_value);
        }
        // The value is reset so the signed parse is checked on its own and not against what the
        // unsigned parse wrote.
        value = 0;
        EXPECT_EQ(parse_signed_value(c.text, value), c.signed_result);
        if (c.signed_result == 0) {
            EXPECT_EQ(value, c.signed_value);
        }
    }
}

TEST(NumberForms, FourteenDigitTime) {
    uint32_t time = 0;
    // Times count seconds from 1989-12-31 00:00:00. 2007-08-10 is 6431 days later, so 6431 * 86400
    // + 10 * 3600 = 555674400.
    ASSERT_EQ(parse_batch_time("20070810100000", time), 0);
    EXPECT_EQ(time, 555674400U);
    ASSERT_EQ(parse_batch_time("19891231000000", time), 0);
    EXPECT_EQ(time, 0U);
    // These are refused in order for: thirteen digits, fifteen digits, a letter, month 00, day 00,
    // minute 60, second 60, and a leading space padding thirteen digits out to fourteen
    // characters.
    for (const char* bad : {"2007081010000", "200708101000000", "2007081010000a", "20070010100000",
                            "20070800100000", "20070810236000", "20070810105960", " 2007081010000"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_batch_time(bad, time), -1);
    }
    // 23:59:59 on the last day of a month is still accepted.
    EXPECT_EQ(parse_batch_time("20071231235959", time), 0);
}

TEST(NumberForms, TrackList) {
    // Slots after the last entry are set to -1, which is how a reader of the list finds its end.
    std::array<int32_t, kBatchTrackListMax> list{};
    ASSERT_EQ(parse_track_list("0,2, 5", list), TrackListResult::Ok);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], 5);
    EXPECT_EQ(list[3], -1);
    ASSERT_EQ(parse_track_list(" 99 ", list), TrackListResult::Ok);
    EXPECT_EQ(list[0], 99);
    // Empty or blank text is Missing, which is kept apart from Bad.
    EXPECT_EQ(parse_track_list("", list), TrackListResult::Missing);
    EXPECT_EQ(parse_track_list("  ", list), TrackListResult::Missing);
    // Entries run from 0 to 99 only, separated by single commas. After a refusal the list is
    // cleared, so list[0] reads -1.
    for (const char* bad : {"a", "1,", ",1", "1,,2", "100", "-1", "1;2"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_track_list(bad, list), TrackListResult::Bad);
        EXPECT_EQ(list[0], -1);
    }
    // Twenty entries fit, and a twenty-first makes the whole list Bad.
    ASSERT_EQ(parse_track_list("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19", list), TrackListResult::Ok);
    EXPECT_EQ(list[19], 19);
    EXPECT_EQ(parse_track_list("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", list),
              TrackListResult::Bad);
}

}  // namespace
}  // namespace zk
