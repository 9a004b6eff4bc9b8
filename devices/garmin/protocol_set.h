// What a Garmin receiver speaks: the protocol set filled from its protocol
// array (Pid_Protocol_Array) or, for receivers without one, from the built-in
// table by product id and software version.
#pragma once

#include <cstdint>
#include <span>

namespace zk::garmin {

struct ProtocolSet {
    uint16_t product_id = 0;
    uint16_t version_min = 0;
    uint16_t version_max = 0;
    uint16_t physical = 0;          // P
    uint16_t link = 0;              // L
    uint16_t command = 0;           // A010 / A011
    uint16_t transmission = 0;      // T
    uint16_t waypoint = 0;          // A100
    uint16_t waypoint_type = 0;     // D1xx
    uint16_t route = 0;             // A200 / A201
    uint16_t route_header = 0;      // D200-D202
    uint16_t route_waypoint = 0;
    uint16_t route_link = 0;        // D210
    uint16_t track = 0;             // A300-A302
    uint16_t track_header = 0;      // D310-D312
    uint16_t track_point = 0;       // D300-D304
    uint16_t proximity = 0;         // A400
    uint16_t proximity_type = 0;
    uint16_t almanac = 0;           // A500
    uint16_t almanac_type = 0;
};

// The entry of the built-in table for a receiver without a protocol array;
// false when the product id and version match none.
bool builtin_protocol_set(uint16_t product_id, uint16_t version, ProtocolSet& set);

// Reads the records of a protocol array into set (product id and version are
// the caller's). Returns nullptr, or "Bad protocol data packet" when the size
// is not a whole number of 3-byte records, or "Bad protocol tag character".
const char* parse_protocol_array(std::span<const uint8_t> data, ProtocolSet& set);

// The capability check: nullptr when the set can be worked with, else the
// message ("E180 Unsupported link protocol", ...).
const char* check_capabilities(const ProtocolSet& set);

bool supported_waypoint_type(uint16_t type);
bool supported_track_point_type(uint16_t type);

}  // namespace zk::garmin
