// The binary flight stream of a Flymaster: framed blocks (id twice, length,
// data, XOR checksum) and the positions they carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/track_point.h"

namespace zk::flymaster {

inline constexpr uint8_t kBlockFlightInfo = 0xA0;
inline constexpr uint8_t kBlockKeyPosition = 0xA1;
inline constexpr uint8_t kBlockDeltas = 0xA2;
inline constexpr uint8_t kBlockEnd = 0xA3;

// Control bytes the program answers with.
inline constexpr uint8_t kSendNext = 0xB1;
inline constexpr uint8_t kBadChecksum = 0xB2;
inline constexpr uint8_t kCancel = 0xB3;

struct Block {
    uint8_t id = 0;
    std::vector<uint8_t> data;
};

// Cuts blocks out of the byte stream, one byte at a time.
class BlockParser {
public:
    enum class Step { More, Block, BadChecksum };
    Step feed(uint8_t byte);
    const Block& block() const { return block_; }

private:
    enum class State { Id, SecondId, Length, Data, Checksum };
    State state_ = State::Id;
    uint8_t length_ = 0;
    Block block_;
};

struct FlightInfo {
    int firmware_major = 0;
    int firmware_minor = 0;
    uint32_t serial_number = 0;
    std::string competition_number;
    std::string pilot_name;
    std::string glider;
};

// Turns the blocks of one flight into positions.
class FlightDecoder {
public:
    enum class Outcome { Next, Complete, Failed };

    explicit FlightDecoder(bool b1_nav) : b1_nav_(b1_nav) {}

    // Positions are appended to positions(); after Failed, error() says why
    // (the text for the "Read GPS track log" box).
    Outcome handle(const Block& block);
    const char* error() const { return error_; }
    bool has_flight_info() const { return has_info_; }
    const FlightInfo& flight_info() const { return info_; }
    std::vector<TrackPoint>& positions() { return positions_; }

private:
    Outcome fail(const char* error) {
        error_ = error;
        return Outcome::Failed;
    }
    void store_position();

    bool b1_nav_;
    bool has_info_ = false;
    bool has_key_ = false;
    FlightInfo info_;
    int32_t latitude_ = 0;   // thousandths of a minute, north positive
    int32_t longitude_ = 0;  // thousandths of a minute, west positive
    int32_t altitude_ = 0;   // metres
    int32_t pressure_ = 0;   // tenths of a hectopascal
    uint32_t time_ = 0;      // seconds since 2000-01-01
    const char* error_ = "";
    std::vector<TrackPoint> positions_;
};

// Thousandths of a minute to semicircles, rounded half away from zero.
int32_t milliminutes_to_semicircles(int32_t milliminutes);
// Tenths of a hectopascal to metres in the standard atmosphere.
int32_t pressure_to_altitude(int32_t tenths_hpa);
// Seconds since 2000-01-01 to the time base.
inline constexpr uint32_t kEpoch2000 = 315619200;

}  // namespace zk::flymaster
