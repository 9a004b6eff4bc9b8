#include <any>
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/model/track_list_text.h"
#include "core/relay/relay.h"
#include "devices/flymaster/flymaster_link.h"
#include "devices/flymaster/register.h"

namespace zk::flymaster {

namespace {

// Whether competition mode wants the pilot identified from the instrument's
// waypoints first. Competition mode keeps no state in the application object
// yet, so it never asks.
bool pilot_identification_wanted(const App&) { return false; }

std::vector<int> listed_flights(const DeviceJob& job) {
    std::vector<int> flights;
    for (int n = 0; n < kTrackListSize; ++n) {
        if (job.track_list_start[n] != 0) flights.push_back(n);
    }
    return flights;
}

int select_from_batch_list(DeviceJob& job) {
    int selected = 0;
    for (const int32_t n : job.app->batch->track_list) {
        if (n < 0 || n >= kTrackListSize || job.track_list_start[n] == 0 || job.selected(n)) continue;
        job.select(n);
        ++selected;
    }
    return selected;
}

bool select_with_dialog(DeviceJob& job) {
    const std::vector<int> flights = listed_flights(job);
    TrackListRequest request;
    request.caption = track_list_caption(job.port_name, "Flymaster");
    for (const int n : flights) {
        request.rows.push_back(track_list_row_text(n + 1, job.track_list_start[n], job.track_list_duration[n]));
    }
    const TrackListAnswer answer = job.app->ui->track_list_dialog(request);
    int chosen = 0;
    if (answer.button == TrackListButton::All) {
        for (const int n : flights) job.select(n);
        chosen = static_cast<int>(flights.size());
    } else if (answer.button == TrackListButton::Ok) {
        for (const int row : answer.selected_rows) {
            if (row < 0 || row >= static_cast<int>(flights.size())) continue;
            job.select(flights[row]);
            ++chosen;
        }
    }
    return chosen > 0;
}

// The flights to download; false ends the job without a message.
bool choose_flights(DeviceJob& job) {
    job.track_selection.fill(0);
    App& app = *job.app;
    if (app.batch && app.batch->has_track_list()) return select_from_batch_list(job) > 0;
    if (job.remote != nullptr) return false;  // the command server has no flight choice of its own yet
    return select_with_dialog(job);
}

// The request of a write-pilot-data job: attached by the command that started
// it, or the batch user name write (the identifiers with the command line's IDs).
bool pilot_data_request(const DeviceJob& job, PilotDataRequest& request) {
    if (const auto* attached = std::any_cast<PilotDataRequest>(&job.data.other)) {
        request = *attached;
        return true;
    }
    const App& app = *job.app;
    if (!app.batch || app.batch->job != kJobUserName) return false;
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
    if (pilot_identification_wanted(app)) {
        std::vector<Waypoint> unused;
        if (link.read_waypoints(unused, true) != 0) return -1;
    }
    if (link.read_flight_list() != 0) return -1;
    if (!choose_flights(job)) return -1;

    std::vector<TrackPoint> points;
    const int result = link.download_flights(points);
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
    App& app = *job.app;
    const std::string text = flight_list_text(job.track_list_start, job.track_list_duration);
    if (job.remote != nullptr) {
        job.remote->status(text);
    } else if (app.batch) {
        relay_text(app, text);
    } else {
        job.track_selection.fill(0);
        select_with_dialog(job);
    }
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
