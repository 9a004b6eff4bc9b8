// The Aircotec cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace aircotec {

// Protocols 2 (Top Navigator TNCM), 7 (XC Trainer 57600), 9 (Top Navigator
// MXP) and 10 (XC Trainer MXP): read track log; read and send waypoints for 2 and 7.
void register_aircotec_workers(DispatchTable& table);

int read_mxp_track_worker(DeviceJob& job);
int read_log_file_track_worker(DeviceJob& job);
int read_binary_waypoints_worker(DeviceJob& job);
int read_text_waypoints_worker(DeviceJob& job);
int send_waypoints_worker(DeviceJob& job);

}  // namespace aircotec
}  // namespace zk
