/*
 * Parses $PBRWPS waypoint sentences one byte at a time and converts each result into a Waypoint.
 * feed returns 1 while more bytes are needed and 0 once a complete sentence with a matching
 * checksum sits in current_. On the first bad byte it returns a negative code, by which time fail
 * has already reset the parser to wait for the next '$'. to_waypoint then derives the identifier
 * and the comment from the parsed fields.
 */
#include "devices/flytec/waypoint_sentence.h"

#include <cctype>
#include <string_view>

#include "core/geodesy/units.h"
#include "devices/flytec/product_data.h"

namespace zk::flytec {

namespace {

constexpr std::string_view kPrefix = "$PBRWPS,";
constexpr double kMinutesToRadians = 0.0002908882086657;
// A digit is refused once the integer part already reaches the limit: a latitude of 895 may become
// 8959, but 896 may not grow further.
constexpr int32_t kLatitudeLimit = 896;   // DDMM before a further digit
constexpr int32_t kLongitudeLimit = 1795;

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
int hex_value(uint8_t c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string short_id(const std::string& text) {
    std::string id;
    for (const char c : text) {
        // The identifier is the first word, at most kWaypointIdMax characters long.
        if (c == ' ' || id.size() == kWaypointIdMax) break;
        id += c;
    }
    return upper(id);
}

}  // namespace

int WaypointSentenceParser::fail(int code) {
    state_ = State::Waiting;
    prefix_matched_ = 0;
    return code;
}

void WaypointSentenceParser::start_number() {
    integer_ = 0;
    decimals_ = 0.0;
    weight_ = 0.1;
}

double WaypointSentenceParser::finish_angle() const {
    // Minutes are the DDMM integer plus the decimals: 4730 and .5 give 47*60 + 30 + 0.5 = 2850.5
    // minutes before the radian factor is applied.
    const double minutes = (integer_ / 100) * 60.0 + (integer_ % 100) + decimals_;
    return minutes * kMinutesToRadians;
}

int WaypointSentenceParser::feed(uint8_t c) {
    // Bytes of the payload states enter the checksum here. In Waiting the '$' resets it and the
    // prefix letters are added by hand, while bytes from Check1 on stay out.
    if (state_ != State::Waiting && state_ < State::Check1) xor_ ^= c;

    switch (state_) {
    case State::Waiting:
        if (c == '$') {
            prefix_matched_ = 1;
            xor_ = 0;
        } else if (prefix_matched_ > 0 && c == static_cast<uint8_t>(kPrefix[prefix_matched_])) {
            xor_ ^= c;
            if (++prefix_matched_ == kPrefix.size()) {
                current_ = ParsedWaypoint{};
                start_number();
                state_ = State::LatInt;
            }
        } else {
            prefix_matched_ = 0;
        }
        return 1;

    case State::LatInt:
    case State::LonInt: {
        const bool lat = state_ == State::LatInt;
        if (is_digit(c)) {
            if (integer_ >= (lat ? kLatitudeLimit : kLongitudeLimit)) return fail(lat ? -1 : -6);
            integer_ = integer_ * 10 + (c - '0');
        } else if (c == '.') {
            state_ = lat ? State::LatDec : State::LonDec;
        } else if (c == ',') {
            (lat ? current_.latitude : current_.longitude) = finish_angle();
            state_ = lat ? State::LatHemi : State::LonHemi;
        } else {
            return fail(lat ? -2 : -7);
        }
        return 1;
    }

    case State::LatDec:
    case State::LonDec: {
        const bool lat = state_ == State::LatDec;
        if (is_digit(c)) {
            // Each decimal digit carries a tenth of the previous weight, so "500" gives 0.5.
            decimals_ += (c - '0') * weight_;
            weight_ /= 10.0;
        } else if (c == ',') {
            (lat ? current_.latitude : current_.longitude) = finish_angle();
            state_ = lat ? State::LatHemi : State::LonHemi;
        } else {
            return fail(lat ? -3 : -8);
        }
        return 1;
    }

    case State::LatHemi:
        if (c == 'N' || c == 'S') {
            if (c == 'S') current_.latitude = -current_.latitude;
            state_ = State::LatComma;
        } else if (c == ',') {
            start_number();
            state_ = State::LonInt;
        } else {
            return fail(-4);
        }
        return 1;

    case State::LatComma:
        if (c != ',') return fail(-5);
        start_number();
        state_ = State::LonInt;
        return 1;

    case State::LonHemi:
        if (c == 'E' || c == 'W') {
            if (c == 'W') current_.longitude = -current_.longitude;
            state_ = State::LonComma;
        } else if (c == ',') {
            state_ = State::Identifier;
        } else {
            return fail(-9);
        }
        return 1;

    case State::LonComma:
        if (c != ',') return fail(-10);
        state_ = State::Identifier;
        return 1;

    case State::Identifier:
        if (c == '\r' || c == '\n') return fail(-11);
        if (c == ',') {
            state_ = State::Name;
        } else if (c == '*') {
            xor_ ^= c;  // the '*' is not part of the checksum
            current_.altitude = 0;
            state_ = State::Check1;
        } else {
            // Identifiers over 6 characters and names over 17 are refused rather than cut.
            if (current_.identifier.size() == 6) return fail(-12);
            current_.identifier += static_cast<char>(c);
        }
        return 1;

    case State::Name:
        if (c == '\r' || c == '\n') return fail(-13);
        if (c == ',') {
            negative_ = false;
            altitude_chars_ = 0;
            integer_ = 0;
            state_ = State::Altitude;
        } else {
            if (current_.name.size() == 17) return fail(-14);
            current_.name += static_cast<char>(c);
        }
        return 1;

    case State::Altitude:
        // The '*' ends the altitude only after at least one character, and a leading '-' counts
        // toward the 5-character limit.
        if (c == '*' && altitude_chars_ > 0) {
            // This second XOR cancels the '*' already added at the top of feed.
            xor_ ^= c;
            current_.altitude = negative_ ? -integer_ : integer_;
            state_ = State::Check1;
            return 1;
        }
        if (altitude_chars_ == 5) return fail(-16);
        if (c == '-' && altitude_chars_ == 0) {
            negative_ = true;
        } else if (is_digit(c)) {
            integer_ = integer_ * 10 + (c - '0');
        } else {
            return fail(-15);
        }
        ++altitude_chars_;
        return 1;

    case State::Check1: {
        // Only digits and upper-case A-F are accepted as checksum digits.
        const int v = hex_value(c);
        if (v < 0) return fail(-17);
        received_ = static_cast<uint8_t>(v << 4);
        state_ = State::Check2;
        return 1;
    }
    case State::Check2: {
        const int v = hex_value(c);
        if (v < 0) return fail(-18);
        received_ = static_cast<uint8_t>(received_ | v);
        state_ = State::Cr;
        return 1;
    }
    case State::Cr:
        if (c != '\r') return fail(-19);
        state_ = State::Lf;
        return 1;
    case State::Lf:
        if (c != '\n') return fail(-21);
        // The checksum is judged only after CR LF, so a framing error is reported ahead of a
        // mismatch.
        if (received_ != xor_) return fail(-20);
        state_ = State::Waiting;
        prefix_matched_ = 0;
        return 0;
    }
    return 1;
}

Waypoint to_waypoint(const ParsedWaypoint& parsed, uint32_t time) {
    // Blanks are collapsed before the identifier is taken. An empty identifier with the name "lake
    // shore" gives "LAKE" when that fits kWaypointIdMax, and "Z" results when both are empty or
    // start with a blank.
    const std::string identifier = collapse_blanks(parsed.identifier);
    const std::string name = collapse_blanks(parsed.name);
    std::string id = short_id(identifier);
    if (id.empty()) id = short_id(name);
    if (id.empty()) id.assign(1, 'Z');

    Waypoint waypoint;
    waypoint.latitude = radians_to_semicircles(parsed.latitude);
    waypoint.longitude = radians_to_semicircles(parsed.longitude);
    waypoint.altitude = parsed.altitude;
    waypoint.set_id(id);
    waypoint.set_comment(upper(name));
    waypoint.time = time;
    waypoint.type = 0;
    return waypoint;
}

}  // namespace zk::flytec
