// Pilot IDs carried by instruments as waypoints ("COMPID", "CIVLID"): the
// digits of an ID are the arc-second digits of the waypoint's position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/waypoint.h"

namespace zk {

struct SemicirclePosition {
    int32_t latitude = 0;
    int32_t longitude = 0;
};

struct PilotIds {
    int32_t comp_id = -1;
    int32_t civl_id = -1;
    bool any() const { return comp_id >= 0 || civl_id >= 0; }
};

inline constexpr int32_t kMaxPilotId = 179 * 100000 + 99999;

// Position of ID n (0..kMaxPilotId): the last three digits are the seconds,
// minutes and degrees of the latitude, the others those of the longitude.
SemicirclePosition id_to_position(int32_t n);
// The ID a position encodes, or -1 (negative coordinate, a digit field of 10 or
// more, longitude degrees of 180 or more).
int32_t position_to_id(int32_t latitude, int32_t longitude);

// Looks at one waypoint name and position of an instrument's list. With the
// special competition option a name "-" followed by digits is the competition
// ID; otherwise names beginning "CIVLID" / "COMPID" carry the CIVL / competition
// ID in their position. Found IDs are stored into ids.
void detect_pilot_ids(std::string_view name, int32_t latitude, int32_t longitude, bool special_option, PilotIds& ids);

// "Comp ID = %, CIVL ID = %", "Comp ID = %" or "CIVL ID = %"; "" when none found.
std::string pilot_ids_status_text(const PilotIds& ids);

// The waypoint an ID upload sends: id "COMPID" or "CIVLID" (name), comment
// "<name> <n>", position id_to_position(n), altitude 0, type 0, time now.
Waypoint make_id_waypoint(std::string_view name, int32_t n, uint32_t now);

}  // namespace zk
