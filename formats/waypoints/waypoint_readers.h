// The waypoint file readers and the content dispatch that picks one.
//
// Every reader returns the number of waypoints read (0: none found), or -1
// after its own message or when the user abandoned the read in "Modify
// waypoint ID". On failure out is left empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/waypoint.h"

namespace zk {

struct App;

// What the readers share while one file is read.
struct WaypointReadContext {
    App& app;
    bool interactive = false;
    bool yes_to_all = false;  // "Yes to &All" was answered
    // A read that nobody can be asked about (a batch upload without a window)
    // changes identifiers leniently, as "Yes to &All" would, and counts them.
    bool lenient = false;
    int ids_changed = 0;
    uint32_t now = 0;         // time base seconds given to waypoints without a time
};

// Results of read_waypoint_id.
inline constexpr int kIdTaken = 0;
inline constexpr int kIdSkip = 1;     // "&No (skip)": leave this waypoint out
inline constexpr int kIdBad = -1;     // the line fails
inline constexpr int kIdCancel = -2;  // "&Cancel": abandon the read silently

// An identifier from a file: strict first; one that needs changing is changed
// leniently after the user agrees (interactive reads only).
int read_waypoint_id(WaypointReadContext& context, std::string_view text, std::string& id);

int read_ozi_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_geo_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_utm_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_cup_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_winpilot_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_compegps_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_gpx_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_kml_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out);
int read_mps_waypoints(WaypointReadContext& context, std::string_view bytes, std::vector<Waypoint>& out);

// Picks the reader by the file's content (whatever filter was chosen). A result
// of 0 shows "No waypoints found" (caption "Decoding waypoint file").
// Returns the count, 0, or a negative value on failure.
int read_waypoint_text(App& app, std::string_view text, bool interactive, std::vector<Waypoint>& out);

// The same without anyone to ask: identifiers that need changing are changed
// leniently; ids_changed tells how many were.
int read_waypoint_text_lenient(App& app, std::string_view text, std::vector<Waypoint>& out, int& ids_changed);

}  // namespace zk
