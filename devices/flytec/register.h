// The Flytec / Braeuniger cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace flytec {

// Access 1 (read track log), 0 (read waypoints), 3 (send waypoints) and 9
// (flight list) of protocol 4, and access 1 of protocol 11 (read all tracks).
void register_flytec_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int read_waypoints_worker(DeviceJob& job);
int send_waypoints_worker(DeviceJob& job);
int flight_list_worker(DeviceJob& job);
int read_all_tracks_worker(DeviceJob& job);
// Access 7 (upload CTR) and 8 (read CTR list) of protocol 4; the CTRs travel
// in job.data.other as a std::vector<Ctr> both ways.
int upload_ctrs_worker(DeviceJob& job);
int read_ctr_list_worker(DeviceJob& job);

}  // namespace flytec
}  // namespace zk
