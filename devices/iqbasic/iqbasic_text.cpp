/*
 * Turns the IQ Basic protocol's text lines into values and builds the waypoint upload text. Small
 * private scanners (splitting, blank trimming, bounded digit runs, three-number groups) do the
 * field work, and each public parser splits its line on ';' and checks every field against range
 * rules. Results go out only through reference parameters, with a bool or an error code as the
 * answer; a failing parse may leave its output partly written. Coordinates arrive as hemisphere,
 * degrees and decimal minutes and are kept in radians, and the upload text goes back the other way
 * through thousandths of a minute.
 */
#include "devices/iqbasic/iqbasic_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/model/system_time.h"

namespace zk::iqbasic {

namespace {

// Degrees per radian (180/π) times 60 000 thousandths of a minute per degree, so a radian angle
// becomes whole thousandths of a minute.
constexpr double kRadiansToMilliminutes = 3437746.770785;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Always returns at least one part: an empty text gives one empty part and "a;;b" gives "a", "",
// "b", so callers may read parts[0] without a size check.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

std::string_view skip_leading_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::string_view trim(std::string_view text) {
    text = skip_leading_blanks(text);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Digits at i (at least one, at most 9); value gets them.
bool digits_at(std::string_view text, std::size_t& i, int& value) {
    // Stops after nine digits so value stays within int (at most 999 999 999); i is left on the
    // first unread character, so a tenth digit makes any caller that needs the text to end there
    // fail.
    const std::size_t first = i;
    value = 0;
    while (i < text.size() && is_digit(text[i]) && i - first < 9) value = value * 10 + (text[i++] - '0');
    return i > first;
}

// "a<sep>b<sep>c" of three decimal numbers and nothing else.
bool three_numbers(std::string_view text, char separator, int& a, int& b, int& c) {
    std::size_t i = 0;
    // Each separator must follow its number directly, so blanks inside the group, as in "12
    // :30:00", fail; the last step also requires the third number to end the text.
    if (!digits_at(text, i, a) || i >= text.size() || text[i++] != separator) return false;
    if (!digits_at(text, i, b) || i >= text.size() || text[i++] != separator) return false;
    return digits_at(text, i, c) && i == text.size();
}

bool valid_day(int year, int month, int day) {
    // Leap years are every year divisible by 4 here, so 29 February passes for 2024 but not for
    // 2023.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11)) return false;
    return !(month == 2 && (day >= 30 || (day == 29 && year % 4 != 0)));
}

bool clock_time(std::string_view text, int& seconds) {
    int h = 0, m = 0, s = 0;
    // Hours stop at 23 here while duration_time allows up to 99 999; e.g. "13:05:09" gives 13*3600
    // + 5*60 + 9 = 47 109 seconds.
    if (!three_numbers(text, ':', h, m, s) || h > 23 || m > 59 || s > 59) return false;
    seconds = h * 3600 + m * 60 + s;
    return true;
}

bool duration_time(std::string_view text, int& seconds) {
    int h = 0, m = 0, s = 0;
    if (!three_numbers(text, ':', h, m, s) || m > 59 || s > 59 || h > 99999) return false;
    seconds = h * 3600 + m * 60 + s;
    return true;
}

}  // namespace

ParameterResult parse_parameter(std::string_view answer, std::string_view prefix, uint32_t& value) {
    if (answer.substr(0, prefix.size()) != prefix) return ParameterResult::WrongPrefix;
    const std::string_view hex = skip_leading_blanks(answer.substr(prefix.size()));
    value = 0;
    // An odd count of hex characters or more than eight (four bytes) is rejected; an empty hex
    // text passes and leaves value 0.
    if (hex.size() % 2 != 0 || hex.size() > 8) return ParameterResult::BadNumber;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit_value(hex[i]);
        const int low = hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0) return ParameterResult::BadNumber;
        // i moves two characters per byte, so 4*i shifts by 0, 8, 16 and 24 bits: "3412" gives
        // 0x34 | 0x12 << 8 = 0x1234.
        value |= static_cast<uint32_t>(high * 16 + low) << (4 * i);
    }
    return ParameterResult::Ok;
}

std::string version_text(uint32_t version) {
    char text[40];
    // Example: 1234 prints "1.2.34" and 10205 prints "10.2.05"; the middle part is the hundreds
    // digit alone.
    std::snprintf(text, sizeof text, "%u.%u.%02u", version / 1000, (version / 100) % 10, version % 100);
    return text;
}

bool parse_flight_list_line(std::string_view line, FlightListEntry& entry) {
    const std::vector<std::string_view> fields = split(line, ';');
    // Fields 0, 1, 2 and 4 are read and field 3 is skipped, so five fields are needed; extra
    // fields are ignored.
    if (fields.size() < 5) return false;
    std::size_t i = 0;
    const std::string_view number = skip_leading_blanks(fields[0]);
    // The number must be digits only after leading blanks; trailing blanks or other text make the
    // line ignored, though entry.number has already been written.
    if (!digits_at(number, i, entry.number) || i != number.size()) return false;
    int year = 0, month = 0, day = 0;
    // The date comes as yy.mm.dd, so "24.03.15" becomes 2024-03-15 once 2000 is added.
    if (!three_numbers(skip_leading_blanks(fields[1]), '.', year, month, day) || year > 2999) return false;
    year += 2000;
    if (!valid_day(year, month, day)) return false;
    int start = 0, duration = 0;
    if (!clock_time(skip_leading_blanks(fields[2]), start)) return false;
    if (!duration_time(skip_leading_blanks(fields[4]), duration)) return false;
    SystemTime date{};
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    // Start is the day's timestamp plus the seconds since midnight; start and duration are written
    // only after every check has passed.
    entry.start = timestamp_from_date(date) + static_cast<uint32_t>(start);
    entry.duration = static_cast<uint32_t>(duration);
    return true;
}

bool is_list_end(std::string_view line) {
    const std::string_view text = trim(line);
    auto same = [&](std::string_view word) {
        if (text.size() != word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // Both sides are raised from a-z to upper case before comparing, and only these two
            // words exactly count, so "Done." is not an end.
            const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
            const char w = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 32) : word[i];
            if (c != w) return false;
        }
        return true;
    };
    return same("No Data") || same("Done");
}

bool parse_coordinate(std::string_view text, bool latitude, double& radians) {
    text = skip_leading_blanks(text);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    // The first character must be a hemisphere letter allowed for the axis, in either case; S and
    // W make the result negative.
    const char hemisphere = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
    bool negative = false;
    if (latitude && (hemisphere == 'N' || hemisphere == 'S')) {
        negative = hemisphere == 'S';
    } else if (!latitude && (hemisphere == 'E' || hemisphere == 'W')) {
        negative = hemisphere == 'W';
    } else {
        return false;
    }
    std::size_t i = 1;
    while (i < text.size() && text[i] == ' ') ++i;
    int degrees = 0;
    // Degrees must stay below 90 for latitude and 180 for longitude, so exactly 90 or 180 is
    // rejected; blanks may stand around the degrees but not between the apostrophe and the
    // minutes.
    if (!digits_at(text, i, degrees) || degrees >= (latitude ? 90 : 180)) return false;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i++] != '\'') return false;
    int minutes = 0;
    if (!digits_at(text, i, minutes) || minutes >= 60) return false;
    double fraction = 0;
    // Any number of fraction digits is taken, and a '.' with no digits after it counts as zero.
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && is_digit(text[i])) {
            fraction += (text[i++] - '0') * scale;
            scale /= 10;
        }
    }
    if (i != text.size()) return false;
    // Example: "N 46'12.345" gives 46 + 12.345/60 = 46.20575 degrees, then converted to radians.
    const double value = (degrees + (minutes + fraction) / 60.0) * kDegreesToRadians;
    radians = negative ? -value : value;
    return true;
}

int parse_waypoint_line(std::string_view line, WaypointLine& out) {
    const std::vector<std::string_view> fields = split(line, ';');
    // name keeps the first 40 characters with blanks as sent, while collapsed is built from the
    // whole trimmed field.
    out.name = std::string(fields[0].substr(0, 40));
    out.collapsed.clear();
    for (const char c : trim(fields[0])) {
        if (c == ' ' && !out.collapsed.empty() && out.collapsed.back() == ' ') continue;
        out.collapsed += c;
    }
    // The checks run in this order, so an empty name reports 1 even with too few fields, and a bad
    // altitude (3) is reported before bad coordinates.
    if (out.collapsed.empty()) return 1;
    if (fields.size() < 3) return 2;
    out.altitude = 0;
    // A fourth field must be one whole finite number after trimming; an empty altitude field is an
    // error, while a missing one leaves altitude 0.
    if (fields.size() >= 4) {
        const std::string altitude(trim(fields[3]));
        char* end = nullptr;
        out.altitude = std::strtod(altitude.c_str(), &end);
        if (altitude.empty() || end != altitude.c_str() + altitude.size() || !std::isfinite(out.altitude)) return 3;
    }
    if (!parse_coordinate(fields[1], true, out.latitude)) return 4;
    if (!parse_coordinate(fields[2], false, out.longitude)) return 5;
    return 0;
}

std::string identifier_from_name(std::string_view name) {
    std::string id;
    for (const char c : name) {
        // Example: "Mont Blanc" gives "MONT" and "summit123" gives "SUMMIT"; only a-z are raised,
        // other characters pass unchanged.
        if (c == ' ' || id.size() == 6) break;
        id += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    return id;
}

std::string waypoint_upload_text(const Waypoint& waypoint) {
    // The comment text is cut and blank-padded to exactly 16 characters so the fields after it
    // stay at fixed places.
    std::string name(waypoint.comment_text().substr(0, 16));
    name.resize(16, ' ');
    auto milliminutes = [](int32_t semicircles) {
        // Uses the absolute angle, since the hemisphere letter carries the sign, and rounds to
        // whole thousandths of a minute.
        return static_cast<long long>(std::llround(std::fabs(semicircles_to_radians(semicircles)) * kRadiansToMilliminutes));
    };
    const long long lat = milliminutes(waypoint.latitude);
    const long long lon = milliminutes(waypoint.longitude);
    // Altitude is clamped to -2000..10000 before printing in its six-wide field.
    const int altitude = waypoint.altitude < -2000 ? -2000 : (waypoint.altitude > 10000 ? 10000 : waypoint.altitude);
    char text[160];
    // Example: 46.20575° is 2 772 345 thousandths, printed as 46'12.345 through /60000, (/1000)%60
    // and %1000.
    std::snprintf(text, sizeof text, "ACT_32_00\r\n%s;%c  %02lld'%02lld.%03lld;%c %03lld'%02lld.%03lld;%6d;   400\r\n",
                  name.c_str(), waypoint.latitude < 0 ? 'S' : 'N', lat / 60000, (lat / 1000) % 60, lat % 1000,
                  waypoint.longitude < 0 ? 'W' : 'E', lon / 60000, (lon / 1000) % 60, lon % 1000, altitude);
    return text;
}

}  // namespace zk::iqbasic
