// The file halves of the command line's waypoint jobs.
#pragma once

#include <vector>

#include "core/model/waypoint.h"

namespace zk {

struct App;

// WR_WPT / WR_WPT2: reads the named waypoint file (not interactively), appends
// the COMPID / CIVLID waypoints the command line gave, makes the result the
// current list unless the program exits afterwards, shows "%d waypoints read"
// and the file name, and, for instruments that show comments, rewrites the
// comments of the file's waypoints as "only name" (WR_WPT) or "ID+name"
// (WR_WPT2). Returns the number to upload, 0 when there is none (the job
// ends), -1 after a message.
int batch_upload_waypoints(App& app, std::vector<Waypoint>& out);

// RD_WPT / RD_GEO_WPT: saves the downloaded list in the first (OziExplorer) or
// second (UTM) waypoint format under the command line's file name, following
// its OVERWRITE and window rules. Returns 0, or -1 when the save failed.
int save_batch_waypoints(App& app);

}  // namespace zk
