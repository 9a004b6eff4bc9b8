// The waypoint file commands and what the command line's waypoint jobs need.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/model/waypoint.h"

namespace zk {

struct App;

// "Save &wpts. As...": the selected waypoints in the chosen format. Returns
// the number written, 0 otherwise.
int save_waypoint_file(App& app);

// "Open wpts.\tCtrl+W": reads a waypoint file (format by content) and offers
// to append it to the list. Returns the number read, 0 otherwise.
int open_waypoint_file(App& app);

// Reads a waypoint file for an upload job, not interactively ("Error opening
// waypoint file", "File is empty" with caption "Reading waypoint file",
// "Waypoint file read error", "File buffer memory allocation"). Returns the
// count, 0 when none, -1 after a message. With ids_changed, identifiers that
// need changing are changed leniently (nobody can be asked) and counted there;
// without it such an identifier fails the read.
int read_waypoint_file(App& app, const std::string& path, std::vector<Waypoint>& out, int* ids_changed = nullptr);

}  // namespace zk
