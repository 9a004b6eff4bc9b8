// The program's side of a conversation with an MLR instrument. Each
// operation runs on the job's worker thread, reports its own failures and
// returns 0 on success, -1 on failure.
#pragma once

#include <vector>

#include "core/jobs/device_job.h"
#include "core/serial/serial_reader.h"
#include "devices/mlr/mlr_packets.h"

namespace zk::mlr {

inline constexpr int kCommandSpeed = 4800;
inline constexpr int kFastSpeed = 38400;

class MlrLink {
public:
    // track_only: the column that starts at 38400 and stays there.
    MlrLink(DeviceJob& job, bool track_only);

    // Opens the port and identifies the instrument; fills the job's identity.
    int identify();
    const Identification& identification() const { return ident_; }
    bool reports_gps_time() const;  // the SP24 firmware whose track times are GPS time
    bool gives_no_ids() const;      // Digifly and CoMo carry no pilot IDs

    int read_track_log(std::vector<TrackPoint>& points);
    // Fast transfer; in identification mode the IDs go to the job instead.
    int read_waypoints_fast(std::vector<Waypoint>& waypoints, bool identification);
    int listen_waypoints(std::vector<Waypoint>& waypoints);
    int send_waypoints(const std::vector<Waypoint>& waypoints);

private:
    // The packet transfer after the command: 0 or -1 (reported).
    int fast_transfer(bool track, std::vector<TrackPoint>& points, std::vector<Waypoint>& waypoints,
                      bool identification);
    int run_packets(bool track, std::vector<TrackPoint>& points, std::vector<Waypoint>& waypoints, bool identification);
    void stop();

    DeviceJob& job_;
    bool track_only_;
    SerialReader reader_;
    Identification ident_;
    bool line_lost_ = false;  // a read failed: the device is gone
};

}  // namespace zk::mlr
