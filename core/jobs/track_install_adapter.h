// Installing a downloaded track and waypoint list into the application.
//
// TODO(track-install): switch the track part to track_install_downloaded()
// of core/model once it exists; until then this adapter does the same steps.
#pragma once

namespace zk {

struct App;
struct DeviceJob;

// Moves the job's points and facts into the track log (the job no longer owns them).
void install_job_track(App& app, DeviceJob& job);
// Moves the job's waypoints into the waypoint list.
void install_job_waypoints(App& app, DeviceJob& job);

}  // namespace zk
