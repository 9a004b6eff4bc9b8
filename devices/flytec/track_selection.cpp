#include "devices/flytec/track_selection.h"

#include <cstdio>
#include <vector>

#include "analysis/geodesy/time_base.h"
#include "core/app/app.h"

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
        if (n < 0 || n >= kTrackListSize || job.track_list_start[n] == 0 || job.selected(n)) continue;
        job.select(n);
        ++selected;
    }
    return selected;
}

bool select_with_dialog(DeviceJob& job, std::string_view instrument_name) {
    const std::vector<int> flights = listed_flights(job);
    TrackListRequest request;
    request.caption = "Track List (" + job.port_name + ", " + std::string(instrument_name) + ")";
    for (const int n : flights) {
        const SystemTime t = date_from_timestamp(job.track_list_start[n]);
        const uint32_t d = job.track_list_duration[n];
        char row[96];
        std::snprintf(row, sizeof row, "%02d   %d-%02d-%02d   %02d:%02d:%02d   %u:%02u:%02u", n + 1, t.year, t.month,
                      t.day, t.hour, t.minute, t.second, d / 3600, (d / 60) % 60, d % 60);
        request.rows.emplace_back(row);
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
    std::string text = "Flightlist:\n";
    for (const int n : listed_flights(job)) {
        const SystemTime t = date_from_timestamp(job.track_list_start[n]);
        const uint32_t d = job.track_list_duration[n];
        char line[96];
        std::snprintf(line, sizeof line, "%02d.%02d.%02d,%02d:%02d:%02d,%u:%02u:%02u\n", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, d / 3600, (d / 60) % 60, d % 60);
        text += line;
    }
    return text;
}

}  // namespace zk::flytec
