// The Magellan cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace magellan {

// Access 0 (read waypoints), 1 (read track log) and 3 (send waypoints) of protocol 6.
void register_magellan_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int read_waypoints_worker(DeviceJob& job);
int send_waypoints_worker(DeviceJob& job);

}  // namespace magellan
}  // namespace zk
