/*
 * Chooses or shows the listed flights of a job by one of three routes: a batch TRACK list, a
 * remote client, or the track list dialog. A flight is listed when its track_list_start entry is
 * nonzero, and listed_flights keeps those indexes in order so that dialog rows can be mapped back
 * to tracks. Choosing checks the batch first, while presenting checks the remote client first.
 */
#include "core/jobs/track_choice.h"

#include <vector>

#include "core/app/app.h"
#include "core/jobs/remote_track_choice.h"
#include "core/model/track_list_text.h"
#include "core/relay/relay.h"

namespace zk {

namespace {

std::vector<int> listed_flights(const DeviceJob& job) {
    std::vector<int> flights;
    for (int n = 0; n < kTrackListSize; ++n) {
        if (job.track_list_start[n] != 0) flights.push_back(n);
    }
    return flights;
}

}  // namespace

int select_listed_from_batch(DeviceJob& job) {
    int selected = 0;
    if (!job.app->batch) return 0;
    for (const int32_t n : job.app->batch->track_list) {
        // Numbers out of range, unlisted tracks and tracks already selected are skipped, so a
        // number repeated in the batch list is counted once.
        if (n < 0 || n >= kTrackListSize || job.track_list_start[n] == 0 || job.selected(n)) continue;
        job.select(n);
        ++selected;
    }
    return selected;
}

bool select_listed_with_dialog(DeviceJob& job, std::string_view instrument_name) {
    const std::vector<int> flights = listed_flights(job);
    TrackListRequest request;
    request.caption = track_list_caption(job.port_name, instrument_name);
    for (const int n : flights) {
        // Rows show one-based track numbers, so listed index 4 appears as track 5.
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
            // Rows follow listed order: with listed indexes {2, 5}, row 1 selects index 5. Rows
            // outside that range are ignored.
            job.select(flights[row]);
            ++chosen;
        }
    }
    return chosen > 0;
}

bool choose_listed_flights(DeviceJob& job, std::string_view instrument_name) {
    App& app = *job.app;
    if (app.batch && app.batch->has_track_list()) return select_listed_from_batch(job) > 0;
    if (job.remote != nullptr) return remote_choose_track(job) == 0;
    return select_listed_with_dialog(job, instrument_name);
}

std::string listed_flights_text(const DeviceJob& job) {
    return flight_list_text(job.track_list_start, job.track_list_duration);
}

void present_flight_list(DeviceJob& job, std::string_view instrument_name) {
    App& app = *job.app;
    if (job.remote != nullptr) {
        job.remote->status(listed_flights_text(job));
    } else if (app.batch) {
        relay_text(app, listed_flights_text(job));
    } else {
        // The dialog's return value is dropped, but any flights chosen in it stay selected.
        select_listed_with_dialog(job, instrument_name);
    }
}

}  // namespace zk
