// The fields of the "Edit waypoint" dialog and their checks.
#pragma once

#include <string>

#include "core/model/waypoint.h"

namespace zk {

struct App;

inline constexpr const char* kWaypointTypeNames[] = {"Point", "Airfield"};

struct WaypointFields {
    std::string id, comment, height;
    int type = 0;  // index into kWaypointTypeNames
    std::string timestamp;  // "%d-%02d-%02dT%02d:%02d:%02d"
    bool utm = false;       // the "UTM" box
    std::string zone, easting, northing;
    std::string latitude, longitude;
};

// The fields for a waypoint, position in the chosen mode.
WaypointFields waypoint_fields(const Waypoint& waypoint, bool utm);

// Checks identifier, comment, height, type, timestamp and position in that order.
// The first failure is reported under "Edit waypoint" and waypoint is left as it
// was (-1); on success every field is stored (0).
int read_waypoint_fields(App& app, const WaypointFields& fields, Waypoint& waypoint);

// "2025-06-01T10:00:00" (blanks around allowed) to the stored timestamp; -1 when
// the text or the date is not valid or lies outside 1989-12-31 .. 2099-12-31.
int parse_timestamp_text(std::string_view text, uint32_t& timestamp);

}  // namespace zk
