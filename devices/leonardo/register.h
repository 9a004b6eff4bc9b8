// The Leonardo Pro cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace leonardo {

// Access 1 (read track log), 0 (read waypoints), 3 (send waypoints) and 9
// (flight list) of protocol 17. The waypoint jobs' parameter 1 means the
// competition waypoints, 0 the user waypoints.
void register_leonardo_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int read_waypoints_worker(DeviceJob& job);
int send_waypoints_worker(DeviceJob& job);
int flight_list_worker(DeviceJob& job);

}  // namespace leonardo
}  // namespace zk
