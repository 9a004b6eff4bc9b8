// The program's side of a conversation with a LogIt logger or a
// Tracklogger. Each operation runs on the job's worker thread, reports its
// own failures and returns 0 on success, -1 on failure.
#pragma once

#include <vector>

#include "core/jobs/device_job.h"
#include "core/model/track_point.h"
#include "core/serial/serial_reader.h"
#include "devices/logit/logit_protocol.h"

namespace zk::logit {

inline constexpr int kCommandSpeed = 4800;

class LogitLink {
public:
    explicit LogitLink(DeviceJob& job);

    int identify();  // opens the port too
    const Identity& identity() const { return ident_; }
    bool tracklogger() const { return ident_.fields[0] == "TRACKLOGGER"; }

    // The number of points a Tracklogger holds (into expected).
    int read_point_count(long& expected);
    int read_track_log(int speed, long expected, std::vector<TrackPoint>& points);

private:
    // One transfer attempt from the last command on; 0 done, -1 failed
    // (reported), or a packet error code (> 0, not yet reported).
    int receive(int speed, long expected, bool after_restart, std::vector<TrackPoint>& points, bool& started);
    void stop();

    DeviceJob& job_;
    SerialReader reader_;
    Identity ident_;
    bool line_lost_ = false;
};

}  // namespace zk::logit
