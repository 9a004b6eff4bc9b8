// The waypoint file writers. Each produces the whole file from the waypoints
// (now: the current UTC time where a format records one).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/system_time.h"
#include "core/model/waypoint.h"

namespace zk {

std::string format_ozi_waypoints(std::span<const Waypoint> waypoints);
std::string format_utm_waypoints(std::span<const Waypoint> waypoints);
std::string format_geo_waypoints(std::span<const Waypoint> waypoints);
std::string format_cup_waypoints(std::span<const Waypoint> waypoints);
std::string format_winpilot_waypoints(std::span<const Waypoint> waypoints);
std::string format_compegps_waypoints(std::span<const Waypoint> waypoints, const SystemTime& now);
std::string format_gpx_waypoints(std::span<const Waypoint> waypoints, const SystemTime& now);
std::string format_kml_waypoints(std::span<const Waypoint> waypoints);

// The save dialog's types, 1..9 in its order: Ozi, UTM, Geographical,
// MapSource, SeeYou, GPX, GoogleEarth, WinPilot, CompeGPS.
inline constexpr int kWaypointWriteTypes = 9;
std::string_view waypoint_write_description(int type);
std::string_view waypoint_write_extension(int type);
// The first waypoint that write type cannot hold, or -1 when it holds them
// all: UTM covers 80 S to 84 N only, and our readers refuse a UTM position
// beyond (a file written anyway could never be read back).
int first_unwritable_waypoint(int type, std::span<const Waypoint> waypoints);
// Why write type cannot hold the waypoints: "Waypoint <id> lies outside the
// UTM range (80 S to 84 N)" for the first it cannot hold; nothing when it holds them all.
std::optional<std::string> unwritable_waypoints_message(int type, std::span<const Waypoint> waypoints);

// The file of write type 1..9 (empty for another number).
std::string format_waypoint_file(int type, std::span<const Waypoint> waypoints, const SystemTime& now);

}  // namespace zk
