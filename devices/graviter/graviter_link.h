// The program's side of a conversation with a Graviter instrument. Each
// operation runs on the job's worker thread, reports its own failures and
// returns 0 on success and -1 on failure.
#pragma once

#include <vector>

#include "core/jobs/device_job.h"
#include "core/serial/serial_reader.h"

namespace zk::graviter {

inline constexpr int kLineSpeed = 38400;

class GraviterLink {
public:
    explicit GraviterLink(DeviceJob& job);

    // Opens the port and asks for the identity ("V") in rounds of 2000 ms.
    int read_identity();
    // Receives the memory dump ("y"), checks it and decodes every block.
    int read_track_memory(std::vector<TrackPoint>& points);

private:
    DeviceJob& job_;
    SerialReader reader_;
};

}  // namespace zk::graviter
