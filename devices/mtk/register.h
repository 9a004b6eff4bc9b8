// The MTK / Pentagram cells of the dispatch table.
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace mtk {

// Access 1 (read track log) and 4 (erase) of protocol 15; the line speed is
// the job parameter (38400 or 115200).
void register_mtk_workers(DispatchTable& table);

int read_track_log_worker(DeviceJob& job);
int erase_worker(DeviceJob& job);

}  // namespace mtk
}  // namespace zk
