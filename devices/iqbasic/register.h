// The IQ Basic / Flytec 6015 cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace iqbasic {

// Access 1 (read track log), 0 (read waypoints), 3 (send waypoints) and 9
// (flight list) of protocol 16.
void register_iqbasic_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int read_waypoints_worker(DeviceJob& job);
int send_waypoints_worker(DeviceJob& job);
int flight_list_worker(DeviceJob& job);

}  // namespace iqbasic
}  // namespace zk
