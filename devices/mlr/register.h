// The MLR cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace mlr {

// Read track log in protocols 1, 14 and 18 (one worker), read and send
// waypoints in protocols 1 and 14.
void register_mlr_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int read_waypoints_worker(DeviceJob& job);
int send_waypoints_worker(DeviceJob& job);

}  // namespace mlr
}  // namespace zk
