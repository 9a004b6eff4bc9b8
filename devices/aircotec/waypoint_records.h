// Aircotec waypoints: the binary 31-byte record (read and sent) and the Top
// Navigator's text waypoint line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/model/waypoint.h"

namespace zk::aircotec {

inline constexpr std::size_t kRecordSize = 31;

// 0 and the waypoint, or the format error (2 checksum, 3..6 a wrong byte of "@@WP").
int decode_waypoint_record(std::span<const uint8_t, kRecordSize> record, uint32_t now, Waypoint& waypoint);
std::array<uint8_t, kRecordSize> encode_waypoint_record(const Waypoint& waypoint);

// A blank-collapsed text line; false when it is no waypoint line (or its
// identifier is empty).
bool parse_text_waypoint(std::string_view line, uint32_t now, Waypoint& waypoint);

}  // namespace zk::aircotec
