// The DSX wake answer and flight list lines, fed byte by byte.
#include <gtest/gtest.h>

#include <string_view>

#include "devices/dsx/dsx_text.h"

namespace zk::dsx {
namespace {

// Feeds one byte at a time and returns the first nonzero error code; 0 means every byte was
// accepted.
int feed(FlightListParser& parser, std::string_view text) {
    for (const char c : text) {
        if (const int error = parser.feed(static_cast<uint8_t>(c)); error != 0) return error;
    }
    return 0;
}

// The answer is split over three pieces and preceded by a false start "Co", yet completes exactly
// once. A further text afterwards completes nothing.
TEST(DsxText, WakeAnswerIsFoundAcrossPiecesAndAfterNoise) {
    WakeMatcher matcher;
    int completed = 0;
    for (const std::string_view piece : {"xxCoCon", "n\n\r", "\r\n#"}) {
        for (const char c : piece) completed += matcher.feed(static_cast<uint8_t>(c)) ? 1 : 0;
    }
    EXPECT_EQ(completed, 1);
    for (const char c : std::string_view("Conn\n\r\n#")) EXPECT_FALSE(matcher.feed(static_cast<uint8_t>(c)));
}

// Each error code names the field that breaks: 1 the flight number, 2 the separator, 3 the n.
// marker, 4 a record digit, 5 a seventh record digit. A 101st line gives 6.
TEST(DsxText, FlightListLines) {
    FlightListParser parser;
    EXPECT_EQ(feed(parser, "#\r\n012 recs n.000345\r\n013 recs n.000001 trailing text\r\n#"), 0);
    ASSERT_EQ(parser.flights().size(), 2U);
    EXPECT_EQ(parser.flights()[0].number, 12);
    EXPECT_EQ(parser.flights()[0].records, 345);
    EXPECT_EQ(parser.flights()[1].number, 13);

    struct Case {
        std::string_view text;
        int error;
    };
    const Case cases[] = {
        {"0a2 recs n.000345\r", 1}, {"012-recs n.000345\r", 2}, {"012 recs m.000345\r", 3},
        {"012 recs n.00x345\r", 4}, {"012 recs n.0003450\r", 5},
    };
    for (const Case& c : cases) {
        FlightListParser p;
        EXPECT_EQ(feed(p, c.text), c.error) << c.text;
    }
    FlightListParser full;
    std::string hundred_and_one;
    for (int i = 0; i < 101; ++i) hundred_and_one += "001 recs n.000001\r\n";
    EXPECT_EQ(feed(full, hundred_and_one), 6);
}

}  // namespace
}  // namespace zk::dsx
