// The $PBRWPS waypoint sentences an instrument sends, parsed one character at
// a time, and the conversion of a parsed sentence into a Waypoint.
#pragma once

#include <cstdint>
#include <string>

#include "core/model/waypoint.h"

namespace zk::flytec {

struct ParsedWaypoint {
    double latitude = 0.0;   // radians
    double longitude = 0.0;  // radians
    std::string identifier;  // at most 6 characters
    std::string name;        // at most 17 characters
    int32_t altitude = 0;    // metres
};

class WaypointSentenceParser {
public:
    // Positive: continue; 0: a sentence is complete (see waypoint()); negative:
    // the format error number, negated. The parser waits for the next sentence
    // after 0 or an error.
    int feed(uint8_t byte);
    const ParsedWaypoint& waypoint() const { return current_; }

private:
    enum class State {
        Waiting, LatInt, LatDec, LatHemi, LatComma, LonInt, LonDec, LonHemi, LonComma,
        Identifier, Name, Altitude, Check1, Check2, Cr, Lf,
    };
    int fail(int code);
    void start_number();
    double finish_angle() const;  // accumulated DDMM.mmm in radians

    State state_ = State::Waiting;
    std::size_t prefix_matched_ = 0;
    uint8_t xor_ = 0;
    uint8_t received_ = 0;
    int32_t integer_ = 0;
    double decimals_ = 0.0;
    double weight_ = 0.1;
    bool negative_ = false;
    int altitude_chars_ = 0;
    ParsedWaypoint current_;
};

// The stored waypoint: identifier and name blank-collapsed; id from the
// identifier (or else the name) up to 6 characters, stopping at a blank, in
// upper case, "Z" when both are empty; comment = the name in upper case.
Waypoint to_waypoint(const ParsedWaypoint& parsed, uint32_t time);

}  // namespace zk::flytec
