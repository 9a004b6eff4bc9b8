/*
 * Parses command line values: unsigned and signed 32-bit numbers with blanks around them, a
 * 14-digit date and time turned into a timestamp, and a comma list of track numbers. Each parser
 * returns 0 or -1, or a TrackListResult, and writes its output only on success. The track list is
 * the exception, since it is reset to -1 first.
 */
#include "app/batch/number_forms.h"

#include <cstddef>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk {

namespace {

// kInt32Max / 10: once the value exceeds it, multiplying by 10 alone passes the 32-bit limit.
constexpr int64_t kValueLimitBeforeDigit = 214748364;  // a further digit would overflow
constexpr int64_t kInt32Max = 2147483647;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses blanks, digits, blanks starting at pos; the whole rest must match.
int parse_digits_to_end(std::string_view text, std::size_t pos, int64_t& out) {
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    int64_t value = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        // Example: "2147483648" holds 214748364 before its last digit, passes this test, becomes
        // 2147483648 and is refused by the final check; "21474836470" is refused here.
        if (value > kValueLimitBeforeDigit) {
            return -1;
        }
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    // An empty or all-blank text leaves value 0 and is accepted.
    if (pos != text.size() || value > kInt32Max) {
        return -1;
    }
    out = value;
    return 0;
}

}  // namespace

int parse_unsigned_value(std::string_view text, int32_t& out) {
    int64_t value = 0;
    if (parse_digits_to_end(text, 0, value) != 0) {
        return -1;
    }
    out = static_cast<int32_t>(value);
    return 0;
}

int parse_signed_value(std::string_view text, int32_t& out) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int64_t value = 0;
    if (parse_digits_to_end(text, pos, value) != 0) {
        return -1;
    }
    // The magnitude is checked before the sign, so the range is -2147483647 to 2147483647, and a
    // lone sign parses as 0.
    out = static_cast<int32_t>(negative ? -value : value);
    return 0;
}

int parse_batch_time(std::string_view text, uint32_t& out) {
    if (text.size() != 14) {
        return -1;
    }
    for (const char c : text) {
        if (!is_digit(c)) {
            return -1;
        }
    }
    const auto field = [&](std::size_t at, std::size_t width) {
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    SystemTime date{};
    date.year = static_cast<uint16_t>(field(0, 4));
    date.month = static_cast<uint16_t>(field(4, 2));
    date.day = static_cast<uint16_t>(field(6, 2));
    date.hour = static_cast<uint16_t>(field(8, 2));
    date.minute = static_cast<uint16_t>(field(10, 2));
    date.second = static_cast<uint16_t>(field(12, 2));
    // The day is checked against 31 for every month; month lengths are not checked.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.hour > 23 ||
        date.minute > 59 || date.second > 59) {
        return -1;
    }
    out = timestamp_from_date(date);
    return 0;
}

TrackListResult parse_track_list(std::string_view text, std::array<int32_t, kBatchTrackListMax>& out) {
    out.fill(-1);
    // A blank value is Missing rather than Bad, so callers can tell an empty value from a wrong
    // one.
    if (text.find_first_not_of(' ') == std::string_view::npos) {
        return TrackListResult::Missing;
    }
    std::size_t filled = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        int32_t number = 0;
        // Example: "3, 7,12" gives 3, 7, 12 and Ok. "3,,7", "3,", "3,100" or more than
        // kBatchTrackListMax items give Bad with the whole array back at -1.
        if (filled == out.size() || item.find_first_not_of(' ') == std::string_view::npos ||
            parse_unsigned_value(item, number) != 0 || number > 99) {
            out.fill(-1);
            return TrackListResult::Bad;
        }
        out[filled++] = number;
        if (comma == std::string_view::npos) {
            return TrackListResult::Ok;
        }
        text.remove_prefix(comma + 1);
    }
}

}  // namespace zk
