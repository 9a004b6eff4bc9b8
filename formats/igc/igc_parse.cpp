/*
 * Reads IGC text into positions. igc_parse splits the text at '\n', keeps at most 80 characters of
 * each line, stops at the first '\r' and hands each line with its number to Parser. Parser acts
 * only on HFDTE, A and B lines and ignores all others. It allows one date line and one A record,
 * and the date must come before the first B record. Each B record becomes a TrackPoint with
 * coordinates in semicircles and a time on the date's midnight. On any failure, the result is
 * emptied and only the error message is kept.
 */
#include "formats/igc/igc_parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/geodesy/time_base.h"

namespace zk {

namespace {

// Characters past 80 on a line are never looked at.
constexpr std::size_t kLineKept = 80;
constexpr uint32_t kDay = 86400;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The number written by count digits at text[at...], or -1 when one is missing.
int digits_at(std::string_view text, std::size_t at, std::size_t count) {
    // A field that runs past the end of the text counts as missing.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// An altitude field of five characters: '-' and four digits, or five digits.
bool altitude_at(std::string_view text, std::size_t at, int32_t& value) {
    // For example, "-0012" gives -12 and "00345" gives 345.
    if (at < text.size() && text[at] == '-') {
        const int v = digits_at(text, at + 1, 4);
        if (v < 0) return false;
        value = -v;
        return true;
    }
    const int v = digits_at(text, at, 5);
    if (v < 0) return false;
    value = v;
    return true;
}

// 179 deg 60.000 min is accepted and lies on the last representable semicircle.
int32_t milliminutes_to_semicircles(int32_t milliminutes) {
    // 180 degrees, 10800000 milliminutes, maps to 2^31. So 179 deg 60.000 min gives 2147483648,
    // which the clamp lowers to 2147483647.
    const double v = static_cast<double>(milliminutes) * (2147483648.0 / 10800000.0);
    // Halves round away from zero on both sides.
    const double rounded = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
    return static_cast<int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

std::string numbered(const char* label, int code, int line) {
    return std::string(label) + std::to_string(code) + " on line " + std::to_string(line);
}

// The day of a date header, or false. body is the text after "HFDTE".
bool parse_date_header(std::string_view body, SystemTime& date) {
    if (body.substr(0, 5) == "DATE:") {
        body.remove_prefix(5);
        if (body.size() > 6) {
            // The optional flight number of the day: ",nn".
            const std::string_view tail = body.substr(6);
            // Anything after the six date digits must be ',' followed by at least one digit and
            // nothing else, as in "150624,01".
            if (tail.size() < 2 || tail[0] != ',') return false;
            for (const char c : tail.substr(1)) {
                if (!is_digit(c)) return false;
            }
            body = body.substr(0, 6);
        }
    }
    if (body.size() != 6) return false;
    const int day = digits_at(body, 0, 2);
    const int month = digits_at(body, 2, 2);
    const int year = digits_at(body, 4, 2);
    // The day is checked against 1..31 only, not against the month. A year of -1 means a missing
    // digit.
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return false;
    date = SystemTime{};
    // A two-digit year is always placed in the 2000s.
    date.year = static_cast<uint16_t>(2000 + year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    return true;
}

class Parser {
public:
    explicit Parser(IgcParseResult& out) : out_(out) {}

    // false ends the read with out_.error set.
    bool line(std::string_view s, int number) {
        // HFDTE is tested before the single-letter checks. Empty lines and lines of any other type
        // pass unread.
        if (s.substr(0, 5) == "HFDTE") return date_line(s.substr(5), number);
        if (!s.empty() && s[0] == 'A') return a_record(s);
        if (!s.empty() && s[0] == 'B') return b_record(s.substr(1), number);
        return true;
    }

    bool finish() {
        // A missing A record is reported before missing positions.
        if (!have_a_) return fail("No A-record found");
        if (out_.points.empty()) return fail("No positions found");
        return true;
    }

private:
    bool fail(std::string message) {
        out_.error = std::move(message);
        return false;
    }

    bool date_line(std::string_view body, int number) {
        // A second date line fails even if it repeats the same date.
        if (have_date_) return fail("Multiple date lines");
        SystemTime date;
        if (!parse_date_header(body, date)) return fail(numbered("Date error ", 1, number));
        day_base_ = timestamp_from_date(date);
        have_date_ = true;
        return true;
    }

    bool a_record(std::string_view s) {
        if (have_a_) return fail("Multiple A-records");
        if (s.size() < 4) return fail("Too short A-record");
        for (std::size_t i = 1; i < 4; ++i) {
            if (!is_alnum(s[i])) return fail("Bad IGC manufacturer found in the A-record");
        }
        out_.manufacturer = std::string(s.substr(1, 3));
        // If the fifth character is not a space, three alphanumerics must follow. "AXYZ123 text"
        // gives logger "123", while "AXYZ" or "AXYZ text" gives "000".
        if (s.size() > 4 && s[4] != ' ') {
            if (s.size() < 7 || !is_alnum(s[4]) || !is_alnum(s[5]) || !is_alnum(s[6])) {
                return fail("Bad serial number found in the A-record");
            }
            out_.logger_id = std::string(s.substr(4, 3));
        } else {
            out_.logger_id = "000";
        }
        have_a_ = true;
        return true;
    }

    bool b_record(std::string_view s, int number) {
        if (!have_date_) return fail("Missing date line");
        // Each error code is the number of the failing check, 1 to 18, in the order the fields are
        // read.
        const auto error = [&](int code) { return fail(numbered("Pos. error ", code, number)); };
        const int hour = digits_at(s, 0, 2);
        if (hour < 0) return error(1);
        if (hour > 23) return error(2);
        const int minute = digits_at(s, 2, 2);
        if (minute < 0) return error(3);
        if (minute >= 60) return error(4);
        const int second = digits_at(s, 4, 2);
        if (second < 0) return error(5);
        if (second >= 60) return error(6);
        const int lat_degrees = digits_at(s, 6, 2);
        if (lat_degrees < 0) return error(7);
        if (lat_degrees >= 90) return error(8);
        const int lat_minutes = digits_at(s, 8, 5);
        if (lat_minutes < 0) return error(9);
        // 60000 is accepted, so 60.000 minutes passes.
        if (lat_minutes > 60000) return error(10);
        if (s.size() <= 13 || (s[13] != 'N' && s[13] != 'S')) return error(11);
        const int lon_degrees = digits_at(s, 14, 3);
        if (lon_degrees < 0) return error(12);
        if (lon_degrees >= 180) return error(13);
        const int lon_minutes = digits_at(s, 17, 5);
        if (lon_minutes < 0) return error(14);
        if (lon_minutes > 60000) return error(15);
        if (s.size() <= 22 || (s[22] != 'E' && s[22] != 'W')) return error(16);
        // The validity character at 23 must be present, but any character is accepted there.
        if (s.size() <= 23) return error(17);
        int32_t pressure = 0;
        int32_t gnss = 0;
        if (!altitude_at(s, 24, pressure) || !altitude_at(s, 29, gnss)) return error(18);

        const auto second_of_day = static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
        // A step back of an hour or more counts as passing midnight. For example, 86000 followed
        // by 100 moves on one day, because 86000 >= 3700. A smaller step back keeps the day, so
        // that point gets an earlier time than the one before it.
        if (!out_.points.empty() && previous_second_ >= second_of_day + 3600) {
            day_base_ += kDay;  // midnight passed
        }
        previous_second_ = second_of_day;

        int32_t latitude = lat_degrees * 60000 + lat_minutes;
        if (s[13] == 'S') latitude = -latitude;
        int32_t longitude = lon_degrees * 60000 + lon_minutes;
        if (s[22] == 'W') longitude = -longitude;

        TrackPoint p;
        // The first position of the file starts a segment.
        p.flags = out_.points.empty() ? kSegmentStart : 0;
        p.time = day_base_ + second_of_day;
        p.latitude = milliminutes_to_semicircles(latitude);
        p.longitude = milliminutes_to_semicircles(longitude);
        p.pressure_altitude = pressure;
        p.gps_altitude = gnss * 10;
        // The encoder writes 'V' back whenever this flag is set.
        if (s[23] == 'V' && gnss == 0) {
            p.flags |= kAltitudeMissing;  // an invalid fix without a height, not a landing at sea level
        }
        out_.points.push_back(p);
        return true;
    }

    IgcParseResult& out_;
    bool have_date_ = false;
    bool have_a_ = false;
    uint32_t day_base_ = 0;
    uint32_t previous_second_ = 0;
};

}  // namespace

int igc_parse(std::string_view text, IgcParseResult& out) {
    out = IgcParseResult{};
    try {
        out.points.reserve(800);
        Parser parser(out);
        std::size_t start = 0;
        int number = 0;
        bool ok = true;
        while (ok && start < text.size()) {
            const void* lf = std::memchr(text.data() + start, '\n', text.size() - start);
            const std::size_t end = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data())
                                                  : text.size();
            // The line is cut to 80 characters first, so the '\r' search covers only the kept
            // part.
            std::string_view content = text.substr(start, std::min(end - start, kLineKept));
            const std::size_t cr = content.find('\r');
            if (cr != std::string_view::npos) content = content.substr(0, cr);
            // Numbers are 1-based and count every line, empty ones included, so messages match the
            // file's lines.
            ok = parser.line(content, ++number);
            // Without a final '\n', end is the text size, and start then passes it, ending the
            // loop.
            start = end + 1;
        }
        if (ok) ok = parser.finish();
        if (!ok) {
            std::string error = std::move(out.error);
            out = IgcParseResult{};
            // Every partial result is dropped, and only the message survives.
            out.error = std::move(error);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        out = IgcParseResult{};
        out.error = "Memory allocation error";
        return 0;
    }
    return static_cast<int>(out.points.size());
}

}  // namespace zk
