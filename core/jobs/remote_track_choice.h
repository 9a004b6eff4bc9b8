// The track choice of a job started by the command server: the client gets
// the instrument's track list and answers with a track number.
#pragma once

#include <string>

namespace zk {

struct DeviceJob;

// "%u,%u" (start time, duration) for entries 1 up to the last one with a start
// time, joined by '\n'; empty when no entry has a start time.
std::string remote_track_list_entries(const DeviceJob& job);

// With one track it is taken at once. With more, the list goes to the client
// and the worker waits (500 ms at a time) until the client picks a track 1..32
// or aborts; the selection then holds that track alone. Returns 0, or -1 on
// abort or when no track has a start time.
int remote_choose_track(DeviceJob& job);

}  // namespace zk
