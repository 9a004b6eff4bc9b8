// The Flymaster cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace flymaster {

// Access 0 (read waypoints), 1 (read track log), 3 (send waypoints), 5 (write
// pilot data) and 9 (flight list) of protocol 12.
void register_flymaster_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int read_waypoints_worker(DeviceJob& job);
int send_waypoints_worker(DeviceJob& job);
int write_pilot_data_worker(DeviceJob& job);
int flight_list_worker(DeviceJob& job);

}  // namespace flymaster
}  // namespace zk
