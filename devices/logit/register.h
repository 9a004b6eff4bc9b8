// The LogIt / Tracklogger cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace logit {

// Access 1 (read track log, the speed is the job parameter), 2 (instrument
// data), 4 (erase) and 5 (owner name, the name in the job's data text) of
// protocol 3.
void register_logit_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int instrument_data_worker(DeviceJob& job);
int erase_worker(DeviceJob& job);
int owner_name_worker(DeviceJob& job);

}  // namespace logit
}  // namespace zk
