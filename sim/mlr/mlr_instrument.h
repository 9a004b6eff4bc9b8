// An MLR (or MLR-compatible) instrument on the far side of the line: answers
// $PMLR identification, sends its track log or waypoints as binary packets at
// 38400 baud once the program has switched the line, repeats its waypoint
// list as $GPWPL sentences when asked to, and stores uploaded waypoints.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/served_flight.h"

namespace zk::sim {

struct MlrWaypointRecord {
    std::string identifier;  // up to 6 characters
    int32_t latitude = 0;    // semicircles
    int32_t longitude = 0;
    int32_t altitude_dm = 0;
    std::string comment;     // for the $GPWPL list
};

struct MlrConfig {
    std::string model = "SP24";
    std::string owner = "Test Pilot";
    std::string version = "2.72";
    std::string detail = "XC";
    bool gps_time = false;  // track times are GPS time (14 s ahead of UTC)
    std::vector<ServedFix> track;
    std::vector<MlrWaypointRecord> waypoints;
    bool repeat_waypoints = false;  // lists its waypoints as $GPWPL sentences, over and over

    // Faults, counted over the data packets of one transfer.
    int corrupt_packet = -1;     // this packet's checksum is wrong
    int skip_sequence_at = -1;   // this packet's sequence number skips one value
    int oversize_packet = -1;    // this packet claims 28 records
    int stall_before_packet = -1;
    int stall_ms = 11000;
    long hang_up_after_bytes = -1;  // of the packet data
    bool silent = false;
};

// Packet and record encoding as the instrument does it.
std::vector<uint8_t> mlr_packet(char kind, uint8_t sequence, uint8_t type, const std::vector<uint8_t>& body);
std::vector<uint8_t> mlr_track_record(uint16_t number, const ServedFix& fix, bool gps_time, bool segment);

class MlrInstrument : public LineInstrument {
public:
    explicit MlrInstrument(MlrConfig config);

    void on_line(Emulator& link, std::string_view line) override;
    void on_idle(Emulator& link) override;

    std::vector<std::string> uploads() const;   // $GPWPL sentences received, as they came
    std::vector<std::string> commands() const;  // $PMLR commands received
    std::vector<int> speeds_seen() const;       // line speeds at each command and packet transfer

private:
    void send_transfer(Emulator& link, bool track);

    MlrConfig config_;
    mutable std::mutex mutex_;
    std::vector<std::string> uploads_;
    std::vector<std::string> commands_;
    std::vector<int> speeds_;
    bool repeating_ = false;
    std::size_t next_waypoint_ = 0;
    std::chrono::steady_clock::time_point next_repeat_{};
};

}  // namespace zk::sim
