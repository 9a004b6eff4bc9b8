/*
 * Splits a copy of the track into parts at long time gaps and at segment starts, and lets the user
 * keep some of them. find_track_parts builds the part table, track_part_row formats one dialog row
 * per part, and keep_selected_parts compacts the vector in place. split_track_by_gaps drives them:
 * it lists the parts newest first and maps the chosen rows back to table indices.
 */
#include "analysis/filters/gap_split.h"

#include <cstdio>
#include <string>

#include "core/geodesy/time_base.h"
#include "core/app/app.h"

namespace zk {

namespace {

std::string dialog_title(const App& app) {
    const std::string& port = app.settings.text("PortName");
    if (app.track.instrument_name.empty()) {
        return "Split track (" + port + ")";
    }
    return "Split track (" + port + ", " + app.track.instrument_name + ")";
}

}  // namespace

void find_track_parts(std::span<const TrackPoint> points, uint32_t gap_seconds, TrackPartTable& table) {
    table = TrackPartTable{};
    if (points.empty()) {
        return;
    }
    const int count = static_cast<int>(points.size());
    table.count = 1;
    table.parts[0].first = 0;
    uint32_t reference = points[0].time;
    // The scan stops once the table is full, so the last part then runs to the end of the track.
    for (int i = 1; i < count && table.count < kMaxTrackParts; ++i) {
        const TrackPoint& p = points[static_cast<std::size_t>(i)];
        // A time not later than the reference is skipped without moving the reference, so a
        // backward step never starts a part.
        if (p.time <= reference) {
            continue;
        }
        // For example, with a gap of 300, a reference of 1000 and p.time of 1400, the difference
        // of 400 closes the current part at i-1 and opens a new one at i.
        if (p.time - reference > gap_seconds || p.segment_start()) {
            table.parts[table.count - 1].last = i - 1;
            table.parts[table.count].first = i;
            ++table.count;
        }
        reference = p.time;
    }
    table.parts[table.count - 1].last = count - 1;
}

std::string track_part_row(std::span<const TrackPoint> points, const TrackPart& part) {
    const uint32_t start = points[static_cast<std::size_t>(part.first)].time;
    const uint32_t duration = points[static_cast<std::size_t>(part.last)].time - start;
    const SystemTime d = date_from_timestamp(start);
    char row[96];
    // For example, a duration of 3725 s prints as "1:02:05".
    std::snprintf(row, sizeof row, "%02d-%02d-%02d   %02d:%02d:%02d   %d:%02d:%02d", d.day, d.month, d.year,
                  d.hour, d.minute, d.second, static_cast<int>(duration / 3600),
                  static_cast<int>(duration / 60 % 60), static_cast<int>(duration % 60));
    return row;
}

int keep_selected_parts(std::vector<TrackPoint>& points, const TrackPartTable& table) {
    std::size_t kept = 0;
    for (int k = 0; k < table.count; ++k) {
        const TrackPart& part = table.parts[k];
        if (!part.selected) {
            continue;
        }
        for (int i = part.first; i <= part.last; ++i) {
            // Parts come in increasing, non-overlapping order, so kept never passes i and each
            // source is read before it can be overwritten.
            points[kept++] = points[static_cast<std::size_t>(i)];
        }
    }
    points.resize(kept);
    return static_cast<int>(kept);
}

int split_track_by_gaps(App& app, std::vector<TrackPoint>& points) {
    const int count = static_cast<int>(points.size());
    if (count <= 1 || (app.batch && app.batch->no_split != 0)) {
        return count;
    }
    TrackPartTable table;
    find_track_parts(points, static_cast<uint32_t>(app.settings.number("TrackGapTime")), table);
    if (table.count <= 1) {
        return count;
    }

    SplitLogRequest request;
    request.title = dialog_title(app);
    request.text = "The track contains several parts.\nSelect the part(s) to save.";
    // Rows are listed newest part first, so row r maps to table index count-1-r.
    for (int k = table.count - 1; k >= 0; --k) {
        request.rows.push_back(track_part_row(points, table.parts[k]));
    }
    const SplitLogAnswer answer = app.ui->split_log_dialog(request);
    if (!answer.ok) {
        // Cancelling drops every position.
        points.clear();
        return 0;
    }
    bool any = false;
    for (const int row : answer.selected_rows) {
        // Row numbers outside the table are ignored; if none are valid, nothing is discarded.
        if (row >= 0 && row < table.count) {
            table.parts[table.count - 1 - row].selected = true;
            any = true;
        }
    }
    return any ? keep_selected_parts(points, table) : count;
}

}  // namespace zk
