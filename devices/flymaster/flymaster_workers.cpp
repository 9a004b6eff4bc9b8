/*
 * Runs the Flymaster jobs: every worker opens a FlymasterLink, reads the product data first and
 * only then performs its operation, returning -1 as soon as a link step fails and leaving the
 * messages to the link. Results go into the job (points, waypoints, count and result flags), and
 * register_flymaster_workers puts each worker into the dispatch table under the Flymaster
 * protocol.
 */
#include <any>
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/track_choice.h"
#include "core/settings/competition_flags.h"
#include "devices/flymaster/flymaster_link.h"
#include "devices/flymaster/register.h"

namespace zk::flymaster {

namespace {

// The flights to download; false ends the job without a message.
bool choose_flights(DeviceJob& job) {
    // The selection is cleared first, so flags left in the job from an earlier run never carry
    // into this download.
    job.track_selection.fill(0);
    return choose_listed_flights(job, "Flymaster");
}

// The request of a write-pilot-data job: attached by the command that started
// it, or the batch user name write (the identifiers with the command line's IDs).
bool pilot_data_request(const DeviceJob& job, PilotDataRequest& request) {
    // The pointer form of std::any_cast yields null when other holds no PilotDataRequest, so an
    // attached request takes precedence over the batch path.
    if (const auto* attached = std::any_cast<PilotDataRequest>(&job.data.other)) {
        request = *attached;
        return true;
    }
    const App& app = *job.app;
    // Without an attached request only a batch user-name job can proceed; anything else makes the
    // worker fail before the port is opened.
    if (!app.batch || app.batch->job != kJobUserName) return false;
    // Reset so that every field but the name and the two IDs keeps its default.
    request = PilotDataRequest{};
    request.mode = PilotDataMode::PilotIds;
    request.pilot_name = app.batch->pilot;
    request.comp_id = app.batch->comp_id;
    request.civl_id = app.batch->civl_id;
    return true;
}

}  // namespace

int read_track_log_worker(DeviceJob& job) {
    FlymasterLink link(job);
    if (link.read_product_data() != 0) return -1;
    App& app = *job.app;
    if (competition_mode_on(app.settings)) {
        std::vector<Waypoint> unused;
        if (link.read_waypoints(unused, true) != 0) return -1;
    }
    if (link.read_flight_list() != 0) return -1;
    if (!choose_flights(job)) return -1;

    std::vector<TrackPoint> points;
    const int result = link.download_flights(points);
    // The owner tag is set before the result is checked, so even a failed download records the
    // serial number of the last flight information block read.
    job.result_identity.owner_tag = "Flymaster: " + std::to_string(link.last_serial_number());
    if (result != 0) return -1;
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Flymaster;
    job.result_has_pressure_altitude = 1;
    job.result_utc_times = 1;
    return 0;
}

int read_waypoints_worker(DeviceJob& job) {
    FlymasterLink link(job);
    if (link.read_product_data() != 0) return -1;
    std::vector<Waypoint> waypoints;
    if (link.read_waypoints(waypoints, false) != 0) return -1;
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

int send_waypoints_worker(DeviceJob& job) {
    FlymasterLink link(job);
    if (link.read_product_data() != 0) return -1;
    return link.send_waypoints(job.data.waypoints);
}

int write_pilot_data_worker(DeviceJob& job) {
    PilotDataRequest request;
    if (!pilot_data_request(job, request)) return -1;
    FlymasterLink link(job);
    if (link.read_product_data() != 0) return -1;
    return link.write_pilot_data(request);
}

int flight_list_worker(DeviceJob& job) {
    FlymasterLink link(job);
    if (link.read_product_data() != 0) return -1;
    if (link.read_flight_list() != 0) return -1;
    job.track_selection.fill(0);
    present_flight_list(job, "Flymaster");
    return 0;
}

void register_flymaster_workers(DispatchTable& table) {
    table.set(kAccessReadWaypoints, kProtocolFlymaster, &read_waypoints_worker);
    table.set(kAccessReadTrackLog, kProtocolFlymaster, &read_track_log_worker);
    table.set(kAccessSendWaypoints, kProtocolFlymaster, &send_waypoints_worker);
    table.set(kAccessWritePilotData, kProtocolFlymaster, &write_pilot_data_worker);
    table.set(kAccessReadFlightList, kProtocolFlymaster, &flight_list_worker);
}

}  // namespace zk::flymaster
