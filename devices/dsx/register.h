// The DSX cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace dsx {

// Access 1 (read track log) and 5 (write pilot data) of protocol 13.
void register_dsx_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int write_pilot_data_worker(DeviceJob& job);

}  // namespace dsx
}  // namespace zk
