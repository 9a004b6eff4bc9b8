/*
 * Decodes an MXP track transfer line by line: the first line fed is the header and every later one
 * is a position. Each call returns 0 or an error code from 1 to 18, which mxp_error_text turns
 * into a message. The header sets the start time, serial number, announced count, record format
 * and description. Each position is checked against that format and timed by adding its offset to
 * the start, plus one day each time the offset falls back. It is then appended to the positions
 * list.
 */
#include "devices/aircotec/mxp_decoder.h"

#include <cmath>

#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::aircotec {

namespace {

// Checks every index against the size, so a short line fails here and is never read past its end;
// hex_at and decimal_at rely on such a check having passed first.
bool hex_run(std::string_view s, std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || hex_digit_value(s[i]) < 0) return false;
    }
    return true;
}

bool decimal_run(std::string_view s, std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

uint32_t hex_at(std::string_view s, std::size_t at, std::size_t n) {
    uint32_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 16 + static_cast<uint32_t>(hex_digit_value(s[i]));
    return v;
}

int decimal_at(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// 0 when the two hexadecimal digits at `at` are the XOR of everything before them.
int checksum_code(std::string_view line, std::size_t at) {
    // Returns 3 when the two characters are not hexadecimal and 4 when they differ from the XOR
    // sum.
    if (!hex_run(line, at, 2)) return 3;
    uint8_t sum = 0;
    for (std::size_t i = 0; i < at; ++i) sum ^= static_cast<uint8_t>(line[i]);
    return hex_at(line, at, 2) == sum ? 0 : 4;
}

// For example, 0xFFFFFF gives -1 and 0x800000 gives -8388608; signed16 turns 0xFFFE into -2.
int32_t signed24(uint32_t v) { return (v & 0x800000U) != 0 ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v); }
int32_t signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace

std::string mxp_error_text(int code) {
    static const char* const texts[] = {
        "",
        "E202 Too long line",
        "E202 Too short line",
        "E202 Bad checksum format",
        "E202 Bad checksum",
        "E202 Bad identifier",
        "E202 Bad start time entry",
        "E202 Bad start time value",
        "E202 Bad geodetic ID",
        "E202 Bad track positions entry",
        "E202 Bad interval entry",
        "E202 Bad record number entry",
        "E202 Bad record number sequence",
        "E202 Bad position time entry",
        "E202 Bad position value entry",
        "E202 Bad height entry",
        "E202 Memory allocation error",
        "E202 Bad S/N entry",
        "E202 Bad GPS pos. valid entry",
    };
    // Codes outside 1 to 18, 0 included, give the unknown-error text.
    if (code >= 1 && code <= 18) return texts[code];
    return "E202 Unknown error";
}

MxpDecoder::MxpDecoder(bool top_navigator, int32_t utc_offset)
    : top_navigator_(top_navigator), utc_offset_(utc_offset) {
    positions_.reserve(1000);
}

int MxpDecoder::feed_line(std::string_view line) { return header_seen_ ? position(line) : header(line); }

// Header layout by index: 0-2 identifier, 3-6 version, 7-10 serial (hex), 13-24 YYMMDDhhmmss,
// 25-26 must be hex 01, 27-30 count, 31-32 interval (checked but not kept), 33 format, 36-37
// checksum over characters 0-35.
int MxpDecoder::header(std::string_view line) {
    if (line.size() < 38) return 2;
    if (const int code = checksum_code(line, 36); code != 0) return code;
    if (line.substr(0, 3) != (top_navigator_ ? "@tn" : "@xc")) return 5;
    if (!hex_run(line, 7, 4)) return 17;
    if (!decimal_run(line, 13, 12)) return 6;
    const int year = decimal_at(line, 13);
    const int month = decimal_at(line, 15);
    const int day = decimal_at(line, 17);
    const int hour = decimal_at(line, 19);
    const int minute = decimal_at(line, 21);
    const int second = decimal_at(line, 23);
    // Hour 24 passes this check; the year is 2000 plus the two digits.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return 7;
    if (!hex_run(line, 25, 2) || hex_at(line, 25, 2) != 1) return 8;
    if (!hex_run(line, 27, 4)) return 9;
    if (!hex_run(line, 31, 2)) return 10;
    SystemTime date{};
    date.year = static_cast<uint16_t>(2000 + year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    start_ = timestamp_from_date(date) + static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
    serial_ = hex_at(line, 7, 4);
    count_ = hex_at(line, 27, 4);
    format_ = line[33] == '1' ? 1 : (line[33] == '2' ? 2 : 0);
    const std::string v(line.substr(3, 4));
    // A version field "1234" becomes "Top Navigator V1.234" or "XC Trainer V1.2-34".
    description_ = top_navigator_ ? "Top Navigator V" + v.substr(0, 1) + "." + v.substr(1, 3)
                                  : "XC Trainer V" + v.substr(0, 1) + "." + v.substr(1, 1) + "-" + v.substr(2, 2);
    description_ += ", S/N " + std::to_string(serial_);
    header_seen_ = true;
    return 0;
}

// Position layout: 0-3 record number, 4-7 seconds since the start, 8-9 GPS-valid field (checked
// only), 10-15 latitude, 16-21 longitude, 22-25 height, and for format 2 a second height at 26-29.
// The checksum follows at 30 for format 2, else at 26.
int MxpDecoder::position(std::string_view line) {
    const std::size_t checksum_at = format_ == 2 ? 30 : 26;
    if (line.size() < checksum_at + 2) return 2;
    if (const int code = checksum_code(line, checksum_at); code != 0) return code;
    if (!hex_run(line, 0, 4)) return 11;
    const int record = static_cast<int>(hex_at(line, 0, 4));
    // The first record may be numbered 0 or 1; each later one must be exactly one more than the
    // last.
    if (last_record_ < 0 ? (record != 0 && record != 1) : record != last_record_ + 1) return 12;
    if (!hex_run(line, 4, 4)) return 13;
    const uint32_t offset = hex_at(line, 4, 4);
    if (!hex_run(line, 8, 2)) return 18;
    if (!hex_run(line, 10, 12)) return 14;
    if (!hex_run(line, 22, format_ == 2 ? 8 : 4)) return 15;
    // An offset smaller than the previous one adds a day: offsets 86000 then 400 put the second
    // point at start + 86400 + 400.
    if (!positions_.empty() && offset < last_offset_) day_offset_ += 86400;
    last_offset_ = offset;
    last_record_ = record;

    TrackPoint p;
    p.flags = positions_.empty() ? kSegmentStart : 0;
    // Only Top Navigator times have the configured UTC offset subtracted.
    p.time = start_ + day_offset_ + offset - (top_navigator_ ? static_cast<uint32_t>(utc_offset_) : 0U);
    p.latitude = static_cast<int32_t>(std::lround(signed24(hex_at(line, 10, 6)) * 497.1026962963));
    p.longitude = static_cast<int32_t>(std::lround(signed24(hex_at(line, 16, 6)) * 497.1026962963));
    const int32_t first = signed16(hex_at(line, 22, 4));
    // Format 1 stores its height as GPS altitude times 10. The other formats store it as pressure
    // altitude as read, and format 2 adds a GPS altitude times 10.
    if (format_ == 1) {
        p.gps_altitude = first * 10;
    } else {
        p.pressure_altitude = first;
        if (format_ == 2) p.gps_altitude = signed16(hex_at(line, 26, 4)) * 10;
    }
    positions_.push_back(p);
    return 0;
}

}  // namespace zk::aircotec
