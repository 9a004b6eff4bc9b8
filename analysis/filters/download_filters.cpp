/*
 * Runs the download-time filters on a freshly read track when the DownloadFilter setting is on:
 * timestamp repair, the vario filter, then speed analysis, each gated by its own setting except
 * the vario filter, which always runs. It reports the total number of positions they removed.
 */
#include "analysis/filters/download_filters.h"

#include <string>

#include "analysis/filters/speed_analysis.h"
#include "core/model/time_order.h"
#include "analysis/filters/vario_filter.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

void apply_download_filters(App& app, std::vector<TrackPoint>& points) {
    const Settings& settings = app.settings;
    if (settings.number("DownloadFilter") == 0) {
        return;
    }
    const std::size_t before = points.size();
    int first_reversal = 0;
    // Timestamps are repaired only when the setting is on and at least one time reversal is
    // actually counted.
    if (settings.number("TimestampFilter") != 0 && count_time_reversals(points, first_reversal) > 0) {
        remove_bad_timestamps(points);
    }
    vario_filter(points, static_cast<uint32_t>(settings.number("VarioFilter")));
    if (settings.number("LogFilter") != 0) {
        speed_analysis_filter(points);
    }
    // Compared against the size before all three filters, so one message covers every removal.
    if (points.size() < before) {
        info_box(app, std::to_string(before - points.size()) + " points removed by filter(s)", "Analyze track");
    }
}

}  // namespace zk
