#include <cstdio>
#include <utility>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/jobs/dispatch.h"
#include "core/model/track_list_text.h"
#include "devices/dsx/dsx_link.h"
#include "devices/dsx/register.h"

namespace zk::dsx {

namespace {

// The flight to read: the batch TRACK entry (0 = the newest) or the dialog,
// which lists the flights newest first. -1 ends the job without a message.
int choose_flight(DeviceJob& job, const std::vector<DsxFlight>& flights) {
    const int count = static_cast<int>(flights.size());
    App& app = *job.app;
    if (app.batch && app.batch->has_track_list()) {
        const int row = app.batch->track_list[0];
        return row < count ? count - 1 - row : -1;
    }
    if (job.remote != nullptr) return count - 1;
    TrackListRequest request;
    request.caption = track_list_caption(job.port_name, "DSX");
    for (int i = count - 1; i >= 0; --i) {
        char row[40];
        std::snprintf(row, sizeof row, "%03d       %d", flights[static_cast<std::size_t>(i)].number,
                      flights[static_cast<std::size_t>(i)].records);
        request.rows.emplace_back(row);
    }
    const TrackListAnswer answer = app.ui->track_list_dialog(request);
    if (answer.button == TrackListButton::All) return count - 1;
    if (answer.button != TrackListButton::Ok || answer.selected_rows.empty()) return -1;
    const int row = answer.selected_rows.front();
    return row >= 0 && row < count ? count - 1 - row : -1;
}

}  // namespace

int read_track_log_worker(DeviceJob& job) {
    DsxLink link(job);
    if (link.open_connection() != 0) return -1;
    if (link.read_flight_list() != 0) return -1;
    const int chosen = choose_flight(job, link.flights());
    if (chosen < 0) return -1;

    RawIgcBuffer raw;
    std::vector<TrackPoint> points;
    const int result = link.download_flight(link.flights()[static_cast<std::size_t>(chosen)], points, raw);
    if (result < 0) return -1;

    App& app = *job.app;
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Dsx;
    job.result_has_pressure_altitude = 1;
    job.result_utc_times = 1;  // IGC fixes are UTC
    job.result_trusted_download = result == 1 ? 1 : 0;
    if (job.remote == nullptr) {
        app.track.raw_igc = std::move(raw);
        if (result == 0) info_box(app, "No G-records found", "Read GPS track log");
    }
    return result;
}

void register_dsx_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolDsx, &read_track_log_worker);
}

}  // namespace zk::dsx
