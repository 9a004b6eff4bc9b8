/*
 * Selects flights from the job's track list, either from the batch list or through the track list
 * dialog, and formats the list as text. A flight counts as listed when its start time is nonzero.
 */
#include "devices/flytec/track_selection.h"

#include <vector>

#include "core/app/app.h"
#include "core/model/track_list_text.h"

namespace zk::flytec {

namespace {

std::vector<int> listed_flights(const DeviceJob& job) {
    std::vector<int> flights;
    for (int n = 0; n < kTrackListSize; ++n) {
        if (job.track_list_start[n] != 0) flights.push_back(n);
    }
    return flights;
}

}  // namespace

int select_from_batch_list(DeviceJob& job) {
    int selected = 0;
    if (!job.app->batch) return 0;
    for (const int32_t n : job.app->batch->track_list) {
        // Out-of-range, unlisted and already selected numbers are skipped, so a duplicate counts
        // once.
        if (n < 0 || n >= kTrackListSize || job.track_list_start[n] == 0 || job.selected(n)) continue;
        job.select(n);
        ++selected;
    }
    return selected;
}

bool select_with_dialog(DeviceJob& job, std::string_view instrument_name) {
    const std::vector<int> flights = listed_flights(job);
    TrackListRequest request;
    request.caption = track_list_caption(job.port_name, instrument_name);
    for (const int n : flights) {
        // Rows show flight numbers from 1, and a row index maps back through flights: with listed
        // flights {2, 5}, row 1 selects flight 5.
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

std::string flight_list_text(const DeviceJob& job) {
    return zk::flight_list_text(job.track_list_start, job.track_list_duration);
}

}  // namespace zk::flytec
