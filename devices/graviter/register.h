// The Graviter cell of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace graviter {

// Access 1 (read track log) of protocol 5: every flight in the memory at once.
void register_graviter_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);

}  // namespace graviter
}  // namespace zk
