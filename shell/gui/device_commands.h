// Menu commands that start a device job: the busy check, the unsaved-track
// question, and the dispatch with the matching completion.
#pragma once

namespace zk {
struct App;
}

namespace zk::gui {

// Read a track log (access 1): asks "Continue without saving current track log ?"
// when the loaded track was never saved, clears the track and starts the job.
// Returns 0 when the job runs, -1 otherwise.
int start_track_read(App& app, int protocol, int parameter);

// Read waypoints (access 0).
int start_waypoint_read(App& app, int protocol, int parameter);

// Send the selected waypoints (access 3) with their names rewritten by name_mode.
int start_waypoint_send(App& app, int protocol, int parameter, int name_mode);

// Send the selected waypoints as one track log (access 6) of a Garmin protocol.
int start_waypoints_as_track_log(App& app, int protocol);

}  // namespace zk::gui
