/*
 * Worker functions for the MLR protocols, entered in the dispatch table by register_mlr_workers.
 * The track-log worker identifies the instrument through an MlrLink, then reads the track log into
 * the job's result fields. In competition mode it first does a fast waypoint read, whose result is
 * thrown away. The waypoint workers either use the fast protocol after identification or connect
 * at kCommandSpeed and then receive or send waypoints.
 */
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/serial/serial_port.h"
#include "core/settings/competition_flags.h"
#include "devices/mlr/mlr_link.h"
#include "devices/mlr/register.h"

namespace zk::mlr {

int read_track_log_worker(DeviceJob& job) {
    MlrLink link(job, job.protocol == kProtocolMlrTrack);
    if (link.identify() != 0) return -1;
    // The waypoints read here are discarded, but a failure still ends the whole track-log read
    // with -1.
    if (competition_mode_on(job.app->settings) && !link.gives_no_ids()) {
        std::vector<Waypoint> unused;
        if (link.read_waypoints_fast(unused, true) != 0) return -1;
    }
    std::vector<TrackPoint> points;
    if (link.read_track_log(points) != 0) return -1;
    // The count is the vector size narrowed to int32_t before the vector is moved into the job.
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Mlr;
    job.result_has_pressure_altitude = 0;
    job.result_utc_times = 1;
    job.result_trusted_download = 0;
    return 0;
}

int read_waypoints_worker(DeviceJob& job) {
    std::vector<Waypoint> waypoints;
    if (job.protocol == kProtocolMlrFastWaypoints) {
        MlrLink link(job, false);
        if (link.identify() != 0 || link.read_waypoints_fast(waypoints, false) != 0) return -1;
    } else {
        // The NMEA column only listens to what the instrument repeats.
        if (serial_connect(job, kCommandSpeed, false) != 0) return -1;
        MlrLink link(job, false);
        if (link.listen_waypoints(waypoints) != 0) return -1;
    }
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

int send_waypoints_worker(DeviceJob& job) {
    if (serial_connect(job, kCommandSpeed, false) != 0) return -1;
    MlrLink link(job, false);
    return link.send_waypoints(job.data.waypoints);
}

void register_mlr_workers(DispatchTable& table) {
    // All three protocols share one track-log worker.
    for (const int protocol : {kProtocolMlr, kProtocolMlrFastWaypoints, kProtocolMlrTrack}) {
        table.set(kAccessReadTrackLog, protocol, &read_track_log_worker);
    }
    // Only these two protocols get waypoint cells; kProtocolMlrTrack has none.
    for (const int protocol : {kProtocolMlr, kProtocolMlrFastWaypoints}) {
        table.set(kAccessReadWaypoints, protocol, &read_waypoints_worker);
        table.set(kAccessSendWaypoints, protocol, &send_waypoints_worker);
    }
}

}  // namespace zk::mlr
