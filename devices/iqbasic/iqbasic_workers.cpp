/*
 * Ties the IQ Basic link to the job dispatch table. Each worker builds an IqBasicLink on the job,
 * identifies the instrument through read_product_data and only then runs its operation, stopping
 * with -1 at the first failing step, whose report the link has already made. Results go back
 * through the job: waypoints with their count, the flight list shown to the user, or the track
 * handed to the shared IGC text finishing step.
 */
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/igc_text_download.h"
#include "core/jobs/track_choice.h"
#include "devices/iqbasic/iqbasic_link.h"
#include "devices/iqbasic/register.h"

namespace zk::iqbasic {

int read_track_log_worker(DeviceJob& job) {
    IqBasicLink link(job);
    if (link.read_product_data() != 0) return -1;
    if (link.read_flight_list() != 0) return -1;
    // The user's choice falls between listing and downloading, and download_flights reads only the
    // flights chosen here.
    if (!choose_listed_flights(job, link.instrument_name())) return -1;

    RawIgcBuffer raw;
    std::vector<TrackPoint> points;
    const int result = link.download_flights(points, raw);
    if (result < 0) return -1;
    // result is 1 or 0 here and tells the finishing step whether G records were seen.
    return finish_igc_text_download(job, std::move(points), std::move(raw), result, SourceKind::IqBasic);
}

int read_waypoints_worker(DeviceJob& job) {
    IqBasicLink link(job);
    if (link.read_product_data() != 0) return -1;
    std::vector<Waypoint> waypoints;
    if (link.read_waypoints(waypoints, false) != 0) return -1;
    // The count is taken before the move, which would leave waypoints empty.
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

int send_waypoints_worker(DeviceJob& job) {
    IqBasicLink link(job);
    if (link.read_product_data() != 0) return -1;
    return link.send_waypoints(job.data.waypoints);
}

int flight_list_worker(DeviceJob& job) {
    IqBasicLink link(job);
    if (link.read_product_data() != 0) return -1;
    if (link.read_flight_list() != 0) return -1;
    present_flight_list(job, link.instrument_name());
    return 0;
}

void register_iqbasic_workers(DispatchTable& table) {
    // Each call fills one cell keyed by access kind and protocol.
    table.set(kAccessReadTrackLog, kProtocolIqBasic, &read_track_log_worker);
    table.set(kAccessReadWaypoints, kProtocolIqBasic, &read_waypoints_worker);
    table.set(kAccessSendWaypoints, kProtocolIqBasic, &send_waypoints_worker);
    table.set(kAccessReadFlightList, kProtocolIqBasic, &flight_list_worker);
}

}  // namespace zk::iqbasic
