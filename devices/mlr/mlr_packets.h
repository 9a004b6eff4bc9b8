// The fast binary packets of MLR instruments, their track and waypoint
// records, and the $PMLR identification answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk::mlr {

inline constexpr uint8_t kPacketStart = 0x8B;
inline constexpr std::size_t kTrackRecordSize = 18;
inline constexpr std::size_t kWaypointRecordSize = 22;

enum class PacketType { Start, Data, End };

struct Packet {
    PacketType type = PacketType::Data;
    uint8_t sequence = 0;
    int count = 0;
    std::vector<uint8_t> records;  // count x record size
};

// Assembles packets of one transfer kind ('T' track, 'W' waypoints) byte by byte.
class PacketParser {
public:
    explicit PacketParser(bool track) : track_(track) {}
    // 0 more bytes wanted; 1 a packet is complete (packet()); or a format
    // error: 1 count out of range, 2 checksum, 3 no CR, 4 no LF (as -code).
    int feed(uint8_t byte);
    const Packet& packet() const { return packet_; }

private:
    enum class State { Idle, Sequence, Kind, SubKind, Type, Letters, Count, Records, Sum1, Sum2, Cr, Lf };
    void drop() { state_ = State::Idle; }

    bool track_;
    State state_ = State::Idle;
    Packet packet_;
    std::string_view letters_;
    std::size_t letter_ = 0;
    std::size_t wanted_ = 0;
    uint16_t sum_ = 0;
    uint16_t given_ = 0;
};

// Big-endian 18-byte track record.
struct TrackRecord {
    int number = 0;
    uint32_t gps_time = 0;  // seconds since 1980-01-06
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t altitude_dm = 0;
    bool segment = false;
};
TrackRecord decode_track_record(std::span<const uint8_t> r);

struct WaypointRecord {
    std::string identifier;  // 6 characters, trailing blanks removed
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t altitude_dm = 0;
};
WaypointRecord decode_waypoint_record(std::span<const uint8_t> r);

struct Identification {
    std::string model;      // field 1
    std::string owner;      // field 3
    std::string version;    // field 4
    std::string detail;     // field 5
    int major = 0;
    int minor = 0;
};
// "$PMLR,IDGPS,01,..." with checksum, without CR LF; false when malformed.
bool parse_identification(std::string_view sentence, Identification& out);

}  // namespace zk::mlr
