/*
 * Four job workers for the Leonardo Pro protocol. Each opens a LeonardoLink on the job and calls
 * identify before its one operation, returns -1 as soon as a step fails, and stores its results in
 * the job before returning 0. register_leonardo_workers enters them in the dispatch table under
 * their access codes.
 */
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/track_choice.h"
#include "core/settings/competition_flags.h"
#include "devices/leonardo/leonardo_link.h"
#include "devices/leonardo/register.h"

namespace zk::leonardo {

namespace {

// The job parameter value that selects the competition waypoints; any other value selects the user
// waypoints.
constexpr int kCompetitionWaypoints = 1;

}  // namespace

int read_track_log_worker(DeviceJob& job) {
    LeonardoLink link(job);
    if (link.identify() != 0) return -1;
    // With competition mode on, the competition waypoints are read first with the second argument
    // true and the list is discarded; a failure there ends the job.
    if (competition_mode_on(job.app->settings)) {
        std::vector<Waypoint> unused;
        if (link.read_waypoints(true, true, unused) != 0) return -1;
    }
    if (link.read_flight_list() != 0) return -1;
    if (!choose_listed_flights(job, "LeonardoPro")) return -1;
    std::vector<TrackPoint> points;
    if (link.download_flights(points) != 0) return -1;
    // The points, count, source kind and pressure-altitude flag are set only after the whole
    // download has succeeded.
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::LeonardoAscent;
    job.result_has_pressure_altitude = 1;
    return 0;
}

int read_waypoints_worker(DeviceJob& job) {
    LeonardoLink link(job);
    if (link.identify() != 0) return -1;
    std::vector<Waypoint> waypoints;
    if (link.read_waypoints(job.parameter == kCompetitionWaypoints, false, waypoints) != 0) return -1;
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

int send_waypoints_worker(DeviceJob& job) {
    LeonardoLink link(job);
    if (link.identify() != 0) return -1;
    // The link's own result is returned unchanged.
    return link.send_waypoints(job.parameter == kCompetitionWaypoints, job.data.waypoints);
}

int flight_list_worker(DeviceJob& job) {
    LeonardoLink link(job);
    if (link.identify() != 0) return -1;
    if (link.read_flight_list() != 0) return -1;
    present_flight_list(job, "LeonardoPro");
    return 0;
}

void register_leonardo_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolLeonardoPro, &read_track_log_worker);
    table.set(kAccessReadWaypoints, kProtocolLeonardoPro, &read_waypoints_worker);
    table.set(kAccessSendWaypoints, kProtocolLeonardoPro, &send_waypoints_worker);
    table.set(kAccessReadFlightList, kProtocolLeonardoPro, &flight_list_worker);
}

}  // namespace zk::leonardo
