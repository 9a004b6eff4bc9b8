// The Leonardo memory protocol without I/O: sentences, memory answers, the
// flight list, position and waypoint records, the flight memory walk and the
// waypoint image of an upload.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"
#include "core/model/waypoint.h"

namespace zk::leonardo {

inline constexpr uint32_t kDeviceEpochOffset = 315100800;  // 1980-01-06 in the program's time base
inline constexpr int kPageSize = 4096;
inline constexpr int kPositionRecord = 23;
inline constexpr int kWaypointRecord = 44;
inline constexpr int kWaypointsPerPage = 93;
inline constexpr int kWaypointSlots = 186;
inline constexpr int kUserWaypointPage = 230;
inline constexpr int kCompWaypointPage = 228;

// "$" + body + "*%02X\r\n".
std::string sentence(std::string_view body);
std::string memory_read_request(int kind, int page, int offset, int length);
std::string memory_write_request(int page, int offset, std::span<const uint8_t> data);

// A memory read answer line (up to its LF): 0 with the bytes, or result code 14..21.
int parse_memory_answer(std::string_view line, std::size_t length, std::vector<uint8_t>& bytes);

struct FlightEntry {
    uint32_t start = 0;  // program time
    uint32_t end = 0;
    uint32_t start_address = 0;  // page << 16 | offset
    uint32_t end_address = 0;
};

// The flight list answer line; nullptr with the flights, or the message.
const char* parse_flight_list(std::string_view line, std::vector<FlightEntry>& flights);

TrackPoint decode_position(std::span<const uint8_t> record);

// One memory read of a flight walk.
struct WalkStep {
    int page = 0;
    int offset = 0;
    int length = 0;  // bytes, a multiple of 23, at most 92
};
// The reads that cover a flight from its start to its end address.
std::vector<WalkStep> flight_walk(uint32_t start_address, uint32_t end_address);

struct WaypointSlot {
    std::array<uint8_t, kWaypointRecord> bytes{};
    bool empty() const { return bytes[0] == 0xFF; }
};

// A waypoint from a record; false for an empty record or a blank identifier.
bool decode_waypoint(std::span<const uint8_t> record, Waypoint& out);
WaypointSlot encode_waypoint(const Waypoint& waypoint);

struct UploadPlan {
    std::vector<WaypointSlot> image;  // 186 records
    int new_count = 0;
    std::vector<std::pair<int, int>> writes;  // first record, number of records (1 or 2)
};

// The image after an upload: kept records close up behind the new ones. The
// writes cover every record up to the last filled one of the new image or of
// the old memory, so that no old record survives past the new list. Returns
// false when the memory is full.
bool plan_upload(const std::vector<WaypointSlot>& memory, const std::vector<Waypoint>& waypoints, UploadPlan& plan);

}  // namespace zk::leonardo
