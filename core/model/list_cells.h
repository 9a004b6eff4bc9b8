// Cell texts of the track log and waypoint views, one text per column in the
// order the view shows them (with or without the UTM columns).
#pragma once

#include <string>
#include <vector>

#include "core/model/track_log.h"
#include "core/model/waypoint.h"

namespace zk {

// "UTC date", "UTC time", "Latitude", "Longitude" (UTM: "Zone", "Easting",
// "Northing"), "H (GPS)", "H (B-G)", "km/h". speed_kmh is the 60-second mean
// speed at the row ("START" is shown instead on a segment start).
std::vector<std::string> track_row_texts(const TrackLog& track, int index, bool utm, double speed_kmh);
// The same with the speed taken from the 60-second rates of the track.
std::vector<std::string> track_row_texts(const TrackLog& track, int index, bool utm);

// "ID", "Latitude", "Longitude" (UTM: "Zone", "Easting", "Northing"),
// "Height", "T", "Name", "Time".
std::vector<std::string> waypoint_row_texts(const Waypoint& waypoint, bool utm);

// Column titles of both views.
std::vector<std::string> track_column_titles(bool utm);
std::vector<std::string> waypoint_column_titles(bool utm);

}  // namespace zk
