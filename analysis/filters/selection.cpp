/*
 * Copies the selected rows of the track into a fresh vector, skipping rows outside the track, and
 * returns the count from the gap split applied to that copy.
 */
#include "analysis/filters/selection.h"

#include <new>

#include "analysis/filters/gap_split.h"
#include "core/app/app.h"

namespace zk {

int copy_selected_positions(App& app, std::vector<TrackPoint>& out) {
    out.clear();
    try {
        out.reserve(1000);
        for (const int row : app.selected_rows) {
            if (row >= 0 && row < app.track.count()) {
                out.push_back(app.track.points[static_cast<std::size_t>(row)]);
            }
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        return -1;
    }
    if (out.empty()) {
        return 0;
    }
    return split_track_by_gaps(app, out);
}

}  // namespace zk
