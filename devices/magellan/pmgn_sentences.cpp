/*
 * Turns Magellan sentences into program data and back. SentenceFramer assembles bytes into
 * checksummed sentence text, split_fields cuts that text into fields, and the decode functions
 * read fields by fixed position, returning the first format error they meet as a number.
 * decode_position holds the layout that track points and waypoints share (fields 1 to 6), so both
 * number their own errors from 15 upward. waypoint_upload_sentence goes the other way and builds a
 * checksummed PMGNWPL line.
 */
#include "devices/magellan/pmgn_sentences.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/geodesy/nmea.h"
#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/geodesy/waypoint_text.h"

namespace zk::magellan {

namespace {

constexpr std::size_t kSentenceMax = 100;
// Upper limits of the decoded latitude and longitude in radians, the form parse_dddmm_text fills
// in.
constexpr double kRightAngle = 90.0 * kDegreesToRadians;
constexpr double kStraightAngle = 180.0 * kDegreesToRadians;

// Accepts an optional leading '+' and trailing blanks; a lone "+" or any other stray character
// fails.
bool whole_number(std::string_view text, long& value) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + (text.front() == '+' ? 1 : 0), end, value);
    return ec == std::errc() && ptr == end;
}

// Latitude or longitude with its hemisphere, fields at and after `at`.
// Codes: base+0 bad number, +1 out of range, +2 missing hemisphere field,
// +3 bad hemisphere; the missing number field is base-1.
int decode_coordinate(const std::vector<std::string_view>& fields, std::size_t at, bool latitude, int base,
                      int32_t& semicircles) {
    // For latitude (base 2) the codes are 1 missing, 2 bad number, 3 out of range, 4 no hemisphere
    // field, 5 bad hemisphere; longitude (base 7) gives 6 to 10 in the same order.
    if (fields.size() <= at) return base - 1;
    double radians = 0.0;
    if (parse_dddmm_text(fields[at], radians) != 0) return base;
    // Only the magnitude is checked here; the sign comes from the hemisphere letter.
    if (radians >= (latitude ? kRightAngle : kStraightAngle)) return base + 1;
    if (fields.size() <= at + 1) return base + 2;
    const std::string_view hemisphere = fields[at + 1];
    const char positive = latitude ? 'N' : 'E';
    const char negative = latitude ? 'S' : 'W';
    if (hemisphere.size() != 1 || (hemisphere[0] != positive && hemisphere[0] != negative)) return base + 3;
    semicircles = radians_to_semicircles(hemisphere[0] == negative ? -radians : radians);
    return 0;
}

// Latitude, longitude, altitude and unit (fields 1-6): 0 or the error code.
int decode_position(const std::vector<std::string_view>& fields, int32_t& latitude, int32_t& longitude,
                    long& altitude, bool& feet) {
    // With fewer than two fields the latitude field is missing, code 1.
    if (fields.size() < 2) return 1;
    if (const int e = decode_coordinate(fields, 1, true, 2, latitude)) return e == 1 ? 1 : e;
    if (const int e = decode_coordinate(fields, 3, false, 7, longitude)) return e;
    if (fields.size() <= 5) return 11;
    if (!whole_number(fields[5], altitude)) return 12;
    if (fields.size() <= 6) return 13;
    if (fields[6] != "M" && fields[6] != "F") return 14;
    feet = fields[6] == "F";
    return 0;
}

}  // namespace

int SentenceFramer::feed(uint8_t byte) {
    // A '$' restarts framing in any state, dropping whatever partial sentence came before it.
    if (byte == '$') {
        state_ = State::Body;
        text_.clear();
        sum_ = 0;
        return 0;
    }
    switch (state_) {
    case State::Idle:
        return 0;
    case State::Body:
        if (byte == '*') {
            state_ = State::Hex1;
            return 0;
        }
        // The checksum covers every body byte, including those beyond the first 100 that are no
        // longer kept in text_.
        sum_ ^= byte;
        if (text_.size() < kSentenceMax) text_ += static_cast<char>(byte);
        return 0;
    case State::Hex1:
    case State::Hex2: {
        const int v = hex_digit_value(static_cast<char>(byte));
        // After any framing error the framer stays idle and ignores bytes until the next '$'.
        if (v < 0) {
            state_ = State::Idle;
            return 2;
        }
        if (state_ == State::Hex1) {
            given_ = v;
            state_ = State::Hex2;
        } else {
            given_ = given_ * 16 + v;
            // A checksum mismatch is only remembered here and reported once the line ending has
            // arrived.
            sum_ok_ = given_ == sum_;
            state_ = State::Cr;
        }
        return 0;
    }
    case State::Cr:
        if (byte != '\r') {
            state_ = State::Idle;
            return 3;
        }
        state_ = State::Lf;
        return 0;
    case State::Lf:
        state_ = State::Idle;
        if (byte != '\n') return 4;
        // The sentence counts only with both CR LF and a matching checksum; a mismatch still
        // consumes the whole line.
        return sum_ok_ ? 1 : 5;
    }
    return 0;
}

std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        // Empty text or text without commas gives one field, so the result is never empty.
        const std::size_t at = text.find(',', from);
        std::string_view field = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
        fields.push_back(field);
        if (at == std::string_view::npos) return fields;
        from = at + 1;
    }
}

bool decode_version(const std::vector<std::string_view>& fields, VersionAnswer& out) {
    if (fields.size() < 3) return false;
    long product = 0;
    // A product field that is not a whole number gives product 0 rather than failing the answer.
    out.product = whole_number(fields[1], product) ? static_cast<int>(product) : 0;
    out.version_text = std::string(fields[2]);
    char* end = nullptr;
    const std::string version(fields[2]);
    const double v = std::strtod(version.c_str(), &end);
    // The text is read as a decimal and scaled by 100 with rounding, so "3.14" becomes 314; text
    // that does not start with a number gives 0.
    out.version = end != version.c_str() ? static_cast<int>(std::lround(v * 100.0)) : 0;
    out.description = fields.size() >= 4 ? std::string(fields[3].substr(0, 60)) : std::string();
    return true;
}

int decode_track_point(const std::vector<std::string_view>& fields, TrackPoint& point) {
    int32_t latitude = 0;
    int32_t longitude = 0;
    long altitude = 0;
    bool feet = false;
    if (const int e = decode_position(fields, latitude, longitude, altitude, feet)) return -e;
    // Fields 7 to 10 must all be present (codes 15 to 19) before field 8 is checked.
    if (fields.size() <= 7) return -15;
    int32_t seconds = 0;
    double fraction = 0.0;
    if (parse_hhmmss_text(fields[7], seconds, fraction) != 0) return -16;
    if (fields.size() <= 8) return -17;
    if (fields.size() <= 9) return -18;
    if (fields.size() <= 10) return -19;
    long date = 0;
    if (!whole_number(fields[10], date) || date < 0) return -20;
    if (date > 999999) return -21;
    // A fix flag other than "A" makes the caller skip the sentence; it is checked only after the
    // layout has been validated.
    if (fields[8] != "A") return 1;

    SystemTime day{};
    // The date field holds day, month and two-digit year as ddmmyy, split by division; the year is
    // always put in the 2000s.
    day.day = static_cast<uint16_t>(date / 10000);
    day.month = static_cast<uint16_t>(date / 100 % 100);
    day.year = static_cast<uint16_t>(2000 + date % 100);
    point = TrackPoint{};
    // Fractions of half a second or more round the time up by one second.
    point.time = timestamp_from_date(day) + static_cast<uint32_t>(seconds) + (fraction >= 0.5 ? 1U : 0U);
    point.latitude = latitude;
    point.longitude = longitude;
    // Both branches give tenths of a metre: 100 ft becomes 305 and 100 m becomes 1000.
    point.gps_altitude = feet ? static_cast<int32_t>(std::lround(static_cast<double>(altitude) * 3.048))
                              : static_cast<int32_t>(altitude * 10);
    return 0;
}

int decode_waypoint(const std::vector<std::string_view>& fields, Waypoint& waypoint) {
    int32_t latitude = 0;
    int32_t longitude = 0;
    long altitude = 0;
    bool feet = false;
    if (const int e = decode_position(fields, latitude, longitude, altitude, feet)) return -e;
    if (fields.size() <= 7) return -15;
    std::string id;
    if (normalise_waypoint_id(fields[7], true, id) != 0) return -16;
    waypoint = Waypoint{};
    waypoint.latitude = latitude;
    waypoint.longitude = longitude;
    // Waypoint altitude is kept in whole metres: 100 ft becomes 30.
    waypoint.altitude = feet ? static_cast<int32_t>(std::lround(static_cast<double>(altitude) * 0.3048))
                             : static_cast<int32_t>(altitude);
    waypoint.set_id(id);
    if (fields.size() > 8) waypoint.set_comment(normalise_comment(fields[8]));
    return 0;
}

std::string waypoint_upload_sentence(const Waypoint& waypoint) {
    // Signs are dropped here and written as the hemisphere letters below.
    const int32_t lat = std::abs(semicircles_to_milliminutes(waypoint.latitude));
    const int32_t lon = std::abs(semicircles_to_milliminutes(waypoint.longitude));
    char body[160];
    // Milliminutes become dddmm.mmm: 3061234 is 51 degrees, 1 minute and 234 thousandths, printed
    // as 5101.234. Negative altitudes are sent as 0.
    std::snprintf(body, sizeof body, "PMGNWPL,%04d.%03d,%c,%05d.%03d,%c,%04d,M,%s,%s",
                  lat / 60000 * 100 + lat % 60000 / 1000, lat % 1000, waypoint.latitude < 0 ? 'S' : 'N',
                  lon / 60000 * 100 + lon % 60000 / 1000, lon % 1000, waypoint.longitude < 0 ? 'W' : 'E',
                  waypoint.altitude < 0 ? 0 : waypoint.altitude, std::string(waypoint.id_text()).c_str(),
                  std::string(waypoint.comment_text()).c_str());
    char tail[8];
    // The checksum covers only the body, which carries no leading '$'.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", nmea_checksum(body));
    return std::string("$") + body + tail;
}

}  // namespace zk::magellan
