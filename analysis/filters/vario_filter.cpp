/*
 * Removes positions whose GNSS altitude changes too fast relative to the last kept position.
 * Survivors are copied forward over dropped ones in a single pass, and the vector is then shrunk
 * to the kept count.
 */
#include "analysis/filters/vario_filter.h"

#include <cstdlib>

namespace zk {

int vario_filter(std::vector<TrackPoint>& points, uint32_t limit_ms) {
    if (points.size() < 2 || limit_ms == 0) {
        return 0;
    }
    std::size_t kept = 1;  // points[kept - 1] is the reference
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TrackPoint& ref = points[kept - 1];
        const uint32_t dt = points[i].time - ref.time;
        // |climb [dm]| >= limit [m/s] x 10 x dt, compared without dividing.
        const double climb_dm = std::abs(static_cast<double>(points[i].gps_altitude) - ref.gps_altitude);
        // Worked example: with a limit of 5 m/s and dt of 2 s, the bound is 100 dm. A 9.9 m change
        // is kept and a 10 m change is dropped. A zero dt is always dropped, whatever the
        // altitude.
        const bool too_steep = dt == 0 || climb_dm >= 10.0 * limit_ms * dt;
        if (!too_steep) {
            points[kept++] = points[i];
        }
    }
    const int removed = static_cast<int>(points.size() - kept);
    points.resize(kept);
    return removed;
}

}  // namespace zk
