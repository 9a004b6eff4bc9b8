/*
 * Low-level text and number helpers used by the track readers and writers: splitting file text
 * into lines and separator-delimited fields, trimming blanks, strict decimal and whole-number
 * parsing, fixed-point formatting, half-away rounding and month abbreviations. The split and trim
 * functions return views into the caller's text, so that text must outlive the results.
 */
#include "formats/tracks/file_text.h"

#include <cmath>

#include "core/geodesy/text.h"
#include "formats/common/text_buffer.h"

namespace zk {

namespace {
constexpr double kSemicirclesPerDegree = 2147483648.0 / 180.0;
constexpr std::string_view kMonths = "janfebmaraprmayjunjulaugsepoctnovdec";
constexpr std::string_view kMonthsUpper = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
}  // namespace

int32_t degrees_to_semicircles(double degrees) {
    // Rounds the magnitude and then restores the sign, so halves go away from zero: 90 degrees
    // gives exactly 1073741824, and 180 gives 2147483648, which then saturates to INT32_MAX.
    const double r = std::floor(std::fabs(degrees * kSemicirclesPerDegree) + 0.5);
    const double v = degrees < 0 ? -r : r;
    // This also catches NaN, which fails every comparison: NaN gives 0, while values at or above
    // the top give INT32_MAX. -180 degrees maps exactly to -2147483648 and passes the next check.
    if (!(v < 2147483647.0)) return v >= 0 ? INT32_MAX : 0;
    if (v < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Empty text yields no lines. "a\r\nb" yields "a" and "b", and "a\n\n" yields "a" and one empty
// line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = next;
    }
    return lines;
}

// Always returns at least one field: an empty line gives one empty field, and "a,,b," gives four
// fields, the second and last empty.
std::vector<std::string_view> split_fields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = line.find(separator, at);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(at));
            return fields;
        }
        fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with_text(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Success is a zero result from parse_decimal_text.
bool parse_number(std::string_view text, double& value) { return parse_decimal_text(text, value) == 0; }

bool parse_whole(std::string_view text, int64_t& value) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // At most 12 digits (999999999999) cannot overflow int64_t. Blanks between the sign and the
    // digits are rejected by the digit loop.
    if (text.empty() || text.size() > 12) return false;
    int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

std::string fixed(double value, int decimals) { return format_fixed(value, decimals); }

int64_t round_half_away(double value) {
    // 2.5 gives 3 and -2.5 gives -3, because the magnitude is rounded and the sign is restored.
    return value >= 0 ? static_cast<int64_t>(std::floor(value + 0.5)) : -static_cast<int64_t>(std::floor(-value + 0.5));
}

std::string_view month_lower(int month) {
    // Month 3 picks offset 6, "mar". Anything outside 1..12 falls back to "jan" instead of
    // failing.
    return month >= 1 && month <= 12 ? kMonths.substr(static_cast<std::size_t>(month - 1) * 3, 3) : "jan";
}
std::string_view month_upper(int month) {
    return month >= 1 && month <= 12 ? kMonthsUpper.substr(static_cast<std::size_t>(month - 1) * 3, 3) : "JAN";
}

}  // namespace zk
