/*
 * Detects and removes positions whose time falls below the greatest earlier time. Both functions
 * compare against the running maximum, so they agree on which positions are bad.
 */
#include "core/model/time_order.h"

namespace zk {

int count_time_reversals(std::span<const TrackPoint> points, int& first_index) {
    if (points.empty()) {
        return 0;
    }
    int reversals = 0;
    uint32_t latest = points[0].time;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const uint32_t t = points[i].time;
        // latest only rises: for times 10, 20, 15, 18, 25 both 15 and 18 count, giving 2 with
        // first_index 2.
        if (t < latest) {
            if (reversals == 0) {
                first_index = static_cast<int>(i);
            }
            ++reversals;
        } else {
            latest = t;
        }
    }
    return reversals;
}

int remove_bad_timestamps(std::vector<TrackPoint>& points) {
    if (points.empty()) {
        return 0;
    }
    std::size_t kept = 1;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].time >= points[kept - 1].time) {
            points[kept++] = points[i];
        }
    }
    points.resize(kept);
    return static_cast<int>(kept);
}

}  // namespace zk
