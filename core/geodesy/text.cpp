/*
 * Parses and prints coordinate, number and time-of-day text through a small Cursor over a
 * string_view, whose peek returns '\0' at the end so every test past the text fails. Spaced degree
 * text goes through degrees_dms, run-together DDMM digits through run_together_minutes, and
 * hemisphere_sign turns a letter or sign into +1 or -1. Each public parser reads into locals and
 * writes its outputs only after its last check passes. The printers take centiseconds or radians
 * and format with snprintf into fixed buffers.
 */
#include "core/geodesy/text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/geodesy/units.h"

namespace zk {

namespace {

constexpr double kArcMinutesToRadians = 0.0002908882086657;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A bounds-checked reader over the text.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    char peek() const { return at_end() ? '\0' : text[pos]; }
    bool digit() const { return !at_end() && is_digit(text[pos]); }
    std::size_t skip_blanks() {
        const std::size_t start = pos;
        while (!at_end() && is_blank(text[pos])) ++pos;
        return pos - start;
    }
    bool only_blanks_left() {
        skip_blanks();
        return at_end();
    }
    // Whole number; saturates far beyond every limit used here. Nothing when no digit.
    std::optional<int64_t> whole() {
        if (!digit()) return std::nullopt;
        int64_t v = 0;
        while (digit()) {
            // Digits keep being consumed after v passes 10^12 but v stops growing, so it cannot
            // overflow and still exceeds every limit the callers test.
            if (v < 1000000000000LL) v = v * 10 + (text[pos] - '0');
            ++pos;
        }
        return v;
    }
    // Fraction digits after a '.' or ',' that the caller consumed: 0.ddd.
    double fraction() {
        double value = 0.0, scale = 0.1;
        while (digit()) {
            value += (text[pos] - '0') * scale;
            scale *= 0.1;
            ++pos;
        }
        return value;
    }
    bool take_decimal_mark() {
        if (peek() == '.' || peek() == ',') {
            ++pos;
            return true;
        }
        return false;
    }
};

// The numeric part of a degree text: "D[.d]", "D M[.m]" or "D M S[.s]".
// Leaves the cursor after the last digit or decimal mark of the field.
std::optional<double> degrees_dms(Cursor& in, int64_t max_degrees) {
    const auto degrees = in.whole();
    if (!degrees || *degrees > max_degrees) return std::nullopt;
    if (in.take_decimal_mark()) return static_cast<double>(*degrees) + in.fraction();

    // A copy looks ahead: blanks count as a separator only when a digit follows, so in "N 47 E 8"
    // the cursor stays right after "47" and parse_coord_field reports that offset.
    Cursor look = in;
    if (look.skip_blanks() == 0 || !look.digit()) return static_cast<double>(*degrees);
    in = look;
    const auto minutes = in.whole();
    // minutes holds a value here because the look-ahead saw a digit; "47 05 30.25" gives 47 + 5/60
    // + 30.25/3600, about 47.091736 degrees.
    if (*minutes >= 60) return std::nullopt;
    if (in.take_decimal_mark()) return *degrees + (*minutes + in.fraction()) / 60.0;

    look = in;
    if (look.skip_blanks() == 0 || !look.digit()) return *degrees + *minutes / 60.0;
    in = look;
    const auto seconds = in.whole();
    if (*seconds >= 60) return std::nullopt;
    double sec = static_cast<double>(*seconds);
    if (in.take_decimal_mark()) sec += in.fraction();
    return *degrees + *minutes / 60.0 + sec / 3600.0;
}

// Hemisphere mark: +1 north/east, -1 south/west, 0 none.
int hemisphere_sign(char c, CoordAxis axis, bool allow_signs) {
    const bool lat = axis == CoordAxis::Latitude;
    if ((lat && (c == 'N' || c == 'n')) || (!lat && (c == 'E' || c == 'e'))) return 1;
    if ((lat && (c == 'S' || c == 's')) || (!lat && (c == 'W' || c == 'w'))) return -1;
    // Signs count only where allow_signs is set, in parse_coord_text; the field and DDMM parsers
    // need a letter.
    if (allow_signs && c == '+') return 1;
    if (allow_signs && c == '-') return -1;
    return 0;
}

}  // namespace

int parse_coord_text(std::string_view text, CoordAxis axis, double& radians) {
    Cursor in{text};
    in.skip_blanks();
    // With no mark the value is taken as north or east.
    int sign = hemisphere_sign(in.peek(), axis, true);
    if (sign != 0) {
        ++in.pos;
        in.skip_blanks();
    } else {
        sign = 1;
    }
    const auto degrees = degrees_dms(in, axis == CoordAxis::Latitude ? 89 : 179);
    if (!degrees || !in.only_blanks_left()) return -1;
    radians = sign * *degrees * kDegreesToRadians;
    return 0;
}

int parse_coord_field(std::string_view text, CoordAxis axis, double& degrees) {
    Cursor in{text};
    in.skip_blanks();
    const int sign = hemisphere_sign(in.peek(), axis, false);
    if (sign == 0) return -1;
    ++in.pos;
    in.skip_blanks();
    const auto value = degrees_dms(in, axis == CoordAxis::Latitude ? 89 : 179);
    if (!value) return -1;
    degrees = sign * *value;
    // At least the hemisphere letter was consumed, so the offset is positive and the caller can go
    // on reading after the field.
    return static_cast<int>(in.pos);
}

int parse_zone_text(std::string_view text, int32_t& zone, char& band) {
    Cursor in{text};
    in.skip_blanks();
    const auto number = in.whole();
    // Above 60 is tested before the missing-number case, so "61V" gives -1 while "0V" or "V" gives
    // -2.
    if (number && *number > 60) return -1;
    if (!number || *number == 0) return -2;
    in.skip_blanks();
    char letter = in.peek();
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    // At the end of the text peek gives '\0', which fails this range test, so a missing band is
    // -3.
    if (letter < 'B' || letter > 'X' || letter == 'I' || letter == 'O') return -3;
    ++in.pos;
    if (!in.only_blanks_left()) return -4;
    zone = static_cast<int32_t>(*number);
    band = letter;
    return 0;
}

int parse_decimal_text(std::string_view text, double& value) {
    Cursor in{text};
    in.skip_blanks();
    double sign = 1.0;
    if (in.peek() == '+' || in.peek() == '-') {
        sign = in.peek() == '-' ? -1.0 : 1.0;
        ++in.pos;
    }
    const auto whole = in.whole();
    if (!whole) return -1;
    // The limit applies to the integer digits before the sign is applied, so "-2147483648" is -2;
    // the fraction is added with no limit.
    if (*whole > 2147483647LL) return -2;
    double result = static_cast<double>(*whole);
    if (in.take_decimal_mark()) result += in.fraction();
    if (!in.only_blanks_left()) return -4;
    value = sign * result;
    return 0;
}

namespace {

// "DDDMM[.mmm]" as arc-minutes; the cursor stops after the number.
std::optional<double> run_together_minutes(Cursor& in, int64_t limit, bool point_required) {
    const auto whole = in.whole();
    if (!whole || *whole >= limit) return std::nullopt;
    // The last two digits are minutes and the rest degrees: 4807.038 gives 48 * 60 + 7 + 0.038 =
    // 2887.038 arc-minutes.
    double minutes = static_cast<double>(*whole / 100 * 60 + *whole % 100);
    // Only '.' is a decimal mark here, unlike the degree parsers, which also take ','.
    if (in.peek() == '.') {
        ++in.pos;
        minutes += in.fraction();
    } else if (point_required) {
        return std::nullopt;
    }
    return minutes;
}

}  // namespace

int parse_ddmm_text(std::string_view text, CoordAxis axis, double& radians) {
    Cursor in{text};
    in.skip_blanks();
    const auto minutes = run_together_minutes(in, axis == CoordAxis::Latitude ? 9000 : 18000, true);
    if (!minutes) return -1;
    // The hemisphere letter must follow the number directly; a blank in between gives -1.
    const int sign = hemisphere_sign(in.peek(), axis, false);
    if (sign == 0) return -1;
    ++in.pos;
    if (!in.only_blanks_left()) return -1;
    radians = sign * *minutes * kArcMinutesToRadians;
    return 0;
}

int parse_dddmm_text(std::string_view text, double& radians) {
    Cursor in{text};
    in.skip_blanks();
    const auto minutes = run_together_minutes(in, 18000, false);
    if (!minutes || !in.only_blanks_left()) return -1;
    radians = *minutes * kArcMinutesToRadians;
    return 0;
}

int parse_hhmmss_text(std::string_view text, int32_t& seconds_of_day, double& fraction) {
    Cursor in{text};
    in.skip_blanks();
    const auto whole = in.whole();
    if (!whole || *whole > 235959) return -1;
    double frac = 0.0;
    if (in.peek() == '.') {
        ++in.pos;
        frac = in.fraction();
    }
    if (!in.only_blanks_left()) return -1;
    const auto v = static_cast<int32_t>(*whole);
    // 123456.5 gives 12 * 3600 + 34 * 60 + 56 = 45296 seconds and fraction 0.5.
    seconds_of_day = v / 10000 * 3600 + v / 100 % 100 * 60 + v % 100;
    fraction = frac;
    return 0;
}

std::string format_dms_text(int32_t centiseconds, CoordAxis axis) {
    const bool negative = centiseconds < 0;
    // Widened before negation so the most negative int32 does not overflow.
    const int64_t v = negative ? -static_cast<int64_t>(centiseconds) : centiseconds;
    const bool lat = axis == CoordAxis::Latitude;
    const char letter = lat ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
    char buffer[48];
    // 360000 centiseconds make a degree and 6000 a minute: 16953025 gives 47, 2825 % 60 = 5,
    // 169530 % 60 = 30 and 25, so "N 47  05  30.25".
    std::snprintf(buffer, sizeof buffer, lat ? "%c %02d  %02d  %02d.%02d" : "%c %03d  %02d  %02d.%02d", letter,
                  static_cast<int>(v / 360000), static_cast<int>(v / 6000 % 60), static_cast<int>(v / 100 % 60),
                  static_cast<int>(v % 100));
    return buffer;
}

std::string format_dms_fine_text(double radians, CoordAxis axis) {
    const bool negative = radians < 0.0;
    const double arc_seconds = (negative ? -radians : radians) * 206264.8062471;
    auto whole = static_cast<int64_t>(arc_seconds);
    // Rounds the fractional second to five digits, half up: 59.999996 s gives 99999.6 + 0.5, so
    // 100000, which carries into whole as 60 s.
    auto fraction = static_cast<int64_t>((arc_seconds - static_cast<double>(whole)) * 100000.0 + 0.5);
    if (fraction >= 100000) {
        fraction -= 100000;
        ++whole;
    }
    const bool lat = axis == CoordAxis::Latitude;
    const char letter = lat ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, lat ? "%c %02d %02d %02d.%05d" : "%c %03d %02d %02d.%05d", letter,
                  static_cast<int>(whole / 3600), static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60),
                  static_cast<int>(fraction));
    return buffer;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace zk
