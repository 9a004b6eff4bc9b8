/*
 * Worker entry points for the Flytec protocols and their cells in the dispatch table. Every worker
 * builds its own FlytecLink on the job and first calls read_product_data, which opens the port and
 * identifies the instrument; the other link calls come after it. A worker returns -1 as soon as a
 * link step fails, leaving the report to the link.
 */
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/igc_text_download.h"
#include "core/jobs/track_choice.h"
#include "core/relay/relay.h"
#include "core/settings/competition_flags.h"
#include "devices/flytec/flytec_link.h"
#include "devices/flytec/register.h"

namespace zk::flytec {

namespace {

// The flights to download in list mode; false ends the job without a message.
bool choose_flights(DeviceJob& job, const FlytecLink& link) {
    return choose_listed_flights(job, model_name(link.product().product_name));
}

}  // namespace

int read_track_log_worker(DeviceJob& job) {
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;

    App& app = *job.app;
    // In competition mode the waypoints are read in identification mode before any flight: the
    // vector stays empty while the names and positions feed the pilot ID scan.
    if (competition_mode_on(app.settings)) {
        std::vector<Waypoint> unused;
        if (link.read_waypoints(unused, true) != 0) return -1;
    }

    const bool direct_mode = !link.list_mode();
    // Direct-mode models have no track list. The selection is cleared and only flight 0 is set,
    // which download_flights fetches with the latest-flight request.
    if (direct_mode) {
        job.track_selection.fill(0);
        job.select(0);
    } else {
        if (link.read_track_list() != 0) return -1;
        if (!choose_flights(job, link)) return -1;
    }

    RawIgcBuffer raw;
    std::vector<TrackPoint> points;
    const int result = link.download_flights(direct_mode, points, raw);
    if (result < 0) return -1;
    // result is 1 when G records were seen and 0 otherwise; it is handed on with the merged points
    // and the raw text.
    return finish_igc_text_download(job, std::move(points), std::move(raw), result, SourceKind::Flytec);
}

int read_waypoints_worker(DeviceJob& job) {
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;
    std::vector<Waypoint> waypoints;
    if (link.read_waypoints(waypoints, false) != 0) return -1;
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
    return 0;
}

int send_waypoints_worker(DeviceJob& job) {
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;
    return link.send_waypoints(job.data.waypoints);
}

int flight_list_worker(DeviceJob& job) {
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;
    // A model without a track list has no flight list to present, so the job fails.
    if (!link.list_mode()) return -1;
    if (link.read_track_list() != 0) return -1;
    present_flight_list(job, model_name(link.product().product_name));
    return 0;
}

void register_flytec_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolFlytec, &read_track_log_worker);
    table.set(kAccessReadWaypoints, kProtocolFlytec, &read_waypoints_worker);
    table.set(kAccessSendWaypoints, kProtocolFlytec, &send_waypoints_worker);
    table.set(kAccessReadFlightList, kProtocolFlytec, &flight_list_worker);
    table.set(kAccessReadTrackLog, kProtocolFlytecAllTracks, &read_all_tracks_worker);
    table.set(kAccessUploadCtrs, kProtocolFlytec, &upload_ctrs_worker);
    table.set(kAccessReadCtrList, kProtocolFlytec, &read_ctr_list_worker);
}

}  // namespace zk::flytec
