/*
 * Carries out the Magellan jobs of the dispatch table: reading the track log, reading waypoints
 * and sending waypoints. Each job builds a MagellanLink, identifies the receiver first and gives
 * up with -1 on any failure the link has already reported. Results are moved into the job only
 * after a complete, successful transfer.
 */
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/settings/competition_flags.h"
#include "devices/magellan/magellan_link.h"
#include "devices/magellan/register.h"

namespace zk::magellan {

int read_track_log_worker(DeviceJob& job) {
    MagellanLink link(job);
    if (link.identify() != 0) return -1;
    // With competition mode on, the waypoint list is read first in identification mode, so the
    // pilot IDs found in it reach the job before the track is downloaded; the waypoints themselves
    // are dropped.
    if (competition_mode_on(job.app->settings)) {
        std::vector<Waypoint> unused;
        if (link.read_waypoints(unused, true) != 0) return -1;
    }
    std::vector<TrackPoint> points;
    if (link.read_track_log(points) != 0) return -1;
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Magellan;
    job.result_has_pressure_altitude = 0;
    job.result_utc_times = 1;
    job.result_trusted_download = 0;
    return 0;
}

int read_waypoints_worker(DeviceJob& job) {
    MagellanLink link(job);
    if (link.identify() != 0) return -1;
    std::vector<Waypoint> waypoints;
    if (link.read_waypoints(waypoints, false) != 0) return -1;
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

int send_waypoints_worker(DeviceJob& job) {
    MagellanLink link(job);
    if (link.identify() != 0) return -1;
    // The waypoints to send come from the job's data.
    return link.send_waypoints(job.data.waypoints);
}

void register_magellan_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolMagellan, &read_track_log_worker);
    table.set(kAccessReadWaypoints, kProtocolMagellan, &read_waypoints_worker);
    table.set(kAccessSendWaypoints, kProtocolMagellan, &send_waypoints_worker);
}

}  // namespace zk::magellan
