// The byte-level texts of the DSX protocol: the wake answer and the flight
// list lines. Both are fed one byte at a time, as the line delivers them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zk::dsx {

// Matches "Conn\n\r\r\n#" byte by byte; a wrong byte restarts the match.
class WakeMatcher {
public:
    // True when the byte completes the answer.
    bool feed(uint8_t byte);
    void reset() { matched_ = 0; }

private:
    std::size_t matched_ = 0;
};

struct DsxFlight {
    int number = 0;   // the instrument's flight number
    int records = 0;  // its number of records
};

inline constexpr int kMaxFlights = 100;

// "nnn recs n.rrrrrr" lines; CR, LF and '#' between lines are skipped.
class FlightListParser {
public:
    // 0 byte taken, or the format error number (1..6) of "E505 Format error %".
    int feed(uint8_t byte);
    const std::vector<DsxFlight>& flights() const { return flights_; }

private:
    enum class State { Between, Number, Blank, Text, Records, After, Rest };
    State state_ = State::Between;
    int digits_ = 0;
    DsxFlight current_;
    std::vector<DsxFlight> flights_;
};

}  // namespace zk::dsx
