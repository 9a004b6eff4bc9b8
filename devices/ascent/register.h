// The Ascent cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace ascent {

// Access 1 (read track log), 9 (flight list) and 4 (erase) of protocol 19.
void register_ascent_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int flight_list_worker(DeviceJob& job);
int erase_worker(DeviceJob& job);

}  // namespace ascent
}  // namespace zk
