/*
 * Reads small pieces of CTR record text. It normalises blanks, maps class text to a code from 0 to
 * 12 and back through one label table, and turns floor and ceiling text into an integer height or
 * into metres. Parsing is lenient: unrecognised text gives 0 or class code 12 instead of an error.
 */
#include "airspace/ctr_text.h"

#include <array>
#include <cctype>

namespace zk::airspace {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The index in this table is the class code. "?" is last at index 12 and serves as the fallback
// for every unknown class.
constexpr std::array<std::string_view, 13> kClassLabels = {"A", "B", "C", "D",   "E",   "P", "Q",
                                                            "R", "W", "CTR", "CTZ", "GP", "?"};

// Leading digits, saturated far below int32 overflow.
int64_t leading_number(std::string_view text, std::size_t& at) {
    // Once the value reaches 1e11, further digits are consumed but ignored. This keeps the value
    // growing no further, and the later times-100 and int32 clamp cannot overflow int64.
    int64_t value = 0;
    while (at < text.size() && digit(text[at])) {
        if (value < 100000000000LL) value = value * 10 + (text[at] - '0');
        ++at;
    }
    return value;
}

int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

}  // namespace

std::string collapse_ctr_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending = false;
    for (const char c : text) {
        if (blank(c)) {
            // A blank is emitted only before the next non-blank and only when something is already
            // in out. "  A \t B  " therefore becomes "A B".
            pending = !out.empty();
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        out += c;
    }
    return out;
}

int32_t ctr_class_code(std::string_view class_text) {
    // The loop stops before "?", so only the twelve real labels match. "ctr" gives 9, and "?" or
    // "TMZ" give 12.
    for (std::size_t i = 0; i + 1 < kClassLabels.size(); ++i) {
        if (equal_ignoring_case(class_text, kClassLabels[i])) return static_cast<int32_t>(i);
    }
    return 12;
}

std::string_view ctr_class_label(int32_t code) {
    return code >= 0 && code < 13 ? kClassLabels[static_cast<std::size_t>(code)] : kClassLabels[12];
}

// "3000ft" gives 3000 (the unit is ignored), "FL 95" gives 9500, "FL" without digits gives 0,
// "unlimited" gives 999999 and "GND" gives 0.
int32_t ctr_height_value(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && blank(text[at])) ++at;
    const std::string_view rest = text.substr(at);
    if (!rest.empty() && digit(rest[0])) {
        std::size_t i = 0;
        return clamp32(leading_number(rest, i));
    }
    if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f') && (rest[1] == 'L' || rest[1] == 'l')) {
        std::size_t i = 2;
        while (i < rest.size() && blank(rest[i])) ++i;
        if (i < rest.size() && digit(rest[i])) return clamp32(leading_number(rest, i) * 100);
        return 0;
    }
    if (equal_ignoring_case(rest, "UNLIMITED")) return 999999;
    return 0;
}

double ctr_height_metres(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && blank(text[at])) ++at;
    // Text that does not start with a digit, such as "GND", gives 0 metres.
    if (at >= text.size() || !digit(text[at])) return 0.0;
    double value = 0.0;
    while (at < text.size() && digit(text[at])) value = value * 10.0 + (text[at++] - '0');
    // A comma is accepted as the decimal mark, so "12,5 m" gives 12.5.
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        double scale = 0.1;
        while (at < text.size() && digit(text[at])) {
            value += (text[at++] - '0') * scale;
            scale /= 10.0;
        }
    }
    while (at < text.size() && blank(text[at])) ++at;
    const std::string_view rest = text.substr(at);
    // A unit must end the text or be followed by a blank. "500 m" gives 500, and "500 mx" gives 0.
    auto unit_ends = [&](std::size_t n) { return rest.size() == n || blank(rest[n]); };
    if (!rest.empty() && (rest[0] == 'm' || rest[0] == 'M')) return unit_ends(1) ? value : 0.0;
    // "1500 ft" gives 1500 * 0.3048 = 457.2. Only "ft" and "FT" convert, so "1500 Ft" and "1500
    // AGL" both return 1500 unconverted.
    if (rest.starts_with("ft") || rest.starts_with("FT")) return unit_ends(2) ? value * 0.3048 : 0.0;
    return value;
}

}  // namespace zk::airspace
