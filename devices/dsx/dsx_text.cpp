/*
 * Two byte-at-a-time recognisers for DSX text. WakeMatcher counts how much of the wake answer has
 * been seen. FlightListParser walks each list line through fixed fields and appends a DsxFlight
 * when the line's terminator arrives.
 */
#include "devices/dsx/dsx_text.h"

namespace zk::dsx {

namespace {

constexpr std::string_view kWakeAnswer = "Conn\n\r\r\n#";
constexpr std::string_view kRecordsText = "recs n.";

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

// On a wrong byte the match restarts, counting that byte as a new start when it equals the
// answer's first character. After a full match the count resets, so the matcher can be fed again.
bool WakeMatcher::feed(uint8_t byte) {
    if (static_cast<char>(byte) != kWakeAnswer[matched_]) {
        matched_ = static_cast<char>(byte) == kWakeAnswer[0] ? 1 : 0;
        return false;
    }
    if (++matched_ < kWakeAnswer.size()) return false;
    matched_ = 0;
    return true;
}

// Number takes exactly three digits and Records exactly six, so "012 recs n.000345\r" yields
// number 12 with 345 records. Between falls through, so a line's first byte is checked as a digit.
// A CR ending the fields returns to Between, which then skips the LF.
int FlightListParser::feed(uint8_t byte) {
    switch (state_) {
    case State::Between:
        if (byte == '\r' || byte == '\n' || byte == '#') return 0;
        current_ = DsxFlight{};
        digits_ = 0;
        state_ = State::Number;
        [[fallthrough]];
    case State::Number:
        if (!is_digit(byte)) return 1;
        current_.number = current_.number * 10 + (byte - '0');
        if (++digits_ == 3) state_ = State::Blank;
        return 0;
    case State::Blank:
        if (byte != ' ') return 2;
        digits_ = 0;
        state_ = State::Text;
        return 0;
    case State::Text:
        if (static_cast<char>(byte) != kRecordsText[static_cast<std::size_t>(digits_)]) return 3;
        if (++digits_ == static_cast<int>(kRecordsText.size())) {
            digits_ = 0;
            state_ = State::Records;
        }
        return 0;
    case State::Records:
        if (!is_digit(byte)) return 4;
        current_.records = current_.records * 10 + (byte - '0');
        if (++digits_ == 6) state_ = State::After;
        return 0;
    case State::After:
        if (byte != '\r' && byte != '\n' && byte != ' ') return 5;
        // Once kMaxFlights lines are stored, the next complete line fails with 6 rather than
        // growing the list.
        if (flights_.size() >= kMaxFlights) return 6;
        flights_.push_back(current_);
        state_ = byte == ' ' ? State::Rest : State::Between;
        return 0;
    case State::Rest:
        if (byte == '\r' || byte == '\n') state_ = State::Between;
        return 0;
    }
    return 0;
}

}  // namespace zk::dsx
