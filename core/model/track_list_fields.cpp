/*
 * Parses the number, time and date fields of a flight list line. Each field must fill its whole
 * text and is range-checked before success is reported.
 */
#include "core/model/track_list_fields.h"

namespace zk {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(std::string_view text, std::size_t& i) {
    while (i < text.size() && text[i] == ' ') ++i;
}

// Digits at i (at least one, at most 9); blanks around them are skipped.
bool number_at(std::string_view text, std::size_t& i, int& value) {
    skip_blanks(text, i);
    const std::size_t first = i;
    // The nine-digit cap keeps value below 2^31. A tenth digit ends the scan, so "1234567890"
    // leaves value 123456789 and the caller's end check fails.
    value = 0;
    while (i < text.size() && is_digit(text[i]) && i - first < 9) value = value * 10 + (text[i++] - '0');
    if (i == first) return false;
    skip_blanks(text, i);
    return true;
}

}  // namespace

bool parse_list_number(std::string_view text, int& value) {
    std::size_t i = 0;
    return number_at(text, i, value) && i == text.size();
}

bool parse_list_time(std::string_view text, int& hours, int& minutes, int& seconds) {
    std::size_t i = 0;
    // Each number may have blanks around it, so " 9: 5:07" gives 9, 5 and 7.
    if (!number_at(text, i, hours) || i >= text.size() || text[i++] != ':') return false;
    if (!number_at(text, i, minutes) || i >= text.size() || text[i++] != ':') return false;
    if (!number_at(text, i, seconds) || i != text.size()) return false;
    return hours <= 23 && minutes <= 59 && seconds <= 59;
}

bool parse_list_date(std::string_view text, SystemTime& date) {
    if (text.size() != 8 || text[2] != '.' || text[5] != '.') return false;
    for (const std::size_t i : {0, 1, 3, 4, 6, 7}) {
        if (!is_digit(text[i])) return false;
    }
    const int day = (text[0] - '0') * 10 + (text[1] - '0');
    const int month = (text[3] - '0') * 10 + (text[4] - '0');
    const int year = 2000 + (text[6] - '0') * 10 + (text[7] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11)) return false;
    // The plain divisible-by-four rule matches the calendar for years 2000 to 2099: "29.02.24" is
    // accepted and "29.02.23" refused.
    if (month == 2 && (day >= 30 || (day == 29 && year % 4 != 0))) return false;
    // The time-of-day fields of date are reset to zero, and date is written only on success.
    date = SystemTime{};
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    return true;
}

}  // namespace zk
