#include "analysis/filters/speed_analysis.h"

#include <array>
#include <cstdint>

#include "core/geodesy/distance.h"
#include "core/geodesy/units.h"

namespace zk {

namespace {

constexpr int kBuckets = 100;
constexpr double kSpeedCap = 1000000.0;
constexpr int kSlowRun = 10;
// Bit 31 of the flag word marks a kept position while the filter runs.
constexpr int32_t kKeptMark = INT32_MIN;

// Speed [m/s] from a to b, b taken as later. Time differences are unsigned, so
// a backward step is a very long interval; equal times count as standing still.
double leg_speed(const TrackPoint& a, const TrackPoint& b) {
    const uint32_t dt = b.time - a.time;
    if (dt == 0) {
        return 0.0;
    }
    double metres = 0.0;
    if (geo_distance(semicircles_to_radians(a.latitude, a.longitude),
                     semicircles_to_radians(b.latitude, b.longitude), metres) != 0) {
        metres = 0.0;
    }
    return metres / dt;
}

}  // namespace

// Fixes written several times with the same time form one group; the last
// fix of a group (where the recorder's newest position is) speaks for it.
// A pair with no time between them has no speed: it neither votes for the
// threshold nor is judged by it, and the group's fixes share its verdict.
int speed_analysis_filter(std::vector<TrackPoint>& points) {
    const int count = static_cast<int>(points.size());
    if (count < kSpeedAnalysisMinPositions) {
        return count;
    }
    const auto last_of_group = [&points, count](int i) { return i == count - 1 || points[i + 1].time != points[i].time; };

    // Pass 1: histogram of the leg speeds between consecutive groups.
    std::array<int, kBuckets> histogram{};
    int groups = 0;
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        if (!last_of_group(i)) {
            continue;
        }
        ++groups;
        if (previous >= 0) {
            double speed = leg_speed(points[previous], points[i]);
            if (speed > kSpeedCap) {
                speed = kSpeedCap;
            }
            const int bucket = speed >= kBuckets - 1 ? kBuckets - 1 : static_cast<int>(speed);
            ++histogram[bucket];
        }
        previous = i;
    }
    int bucket = 0;
    int64_t remainder = static_cast<int64_t>(groups) * 19 / 20;  // every position when no time repeats
    for (; bucket < kBuckets; ++bucket) {
        remainder -= histogram[bucket];
        if (remainder <= 0) {
            break;
        }
    }
    const double threshold = 3.0 * bucket + 1.0;

    // Pass 2: the anchor ends the first run of slow legs.
    int anchor = -1;
    int run = 0;
    previous = -1;
    for (int i = 0; i < count && anchor < 0; ++i) {
        if (!last_of_group(i)) {
            continue;
        }
        if (previous >= 0) {
            run = leg_speed(points[previous], points[i]) < threshold ? run + 1 : 0;
            if (run == kSlowRun) {
                anchor = i;
            }
        }
        previous = i;
    }
    if (anchor < 0) {
        points.clear();
        return 0;
    }

    // Pass 3: from the anchor backwards, then forwards, keep what is slow
    // relative to the last kept position.
    points[anchor].flags |= kKeptMark;
    int reference = anchor;
    for (int i = anchor - 1; i >= 0; --i) {
        if (last_of_group(i) && leg_speed(points[i], points[reference]) < threshold) {
            points[i].flags |= kKeptMark;
            reference = i;
        }
    }
    reference = anchor;
    for (int i = anchor + 1; i < count; ++i) {
        if (last_of_group(i) && leg_speed(points[reference], points[i]) < threshold) {
            points[i].flags |= kKeptMark;
            reference = i;
        }
    }

    // The other fixes of a group go with its last one; walking backwards, the
    // verdict of the group's last fix is always seen first.
    bool group_kept = false;
    for (int i = count - 1; i >= 0; --i) {
        if (last_of_group(i)) {
            group_kept = (points[i].flags & kKeptMark) != 0;
        } else if (group_kept) {
            points[i].flags |= kKeptMark;
        }
    }

    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if ((points[i].flags & kKeptMark) != 0) {
            points[i].flags &= ~kKeptMark;
            points[kept++] = points[i];
        }
    }
    points.resize(static_cast<std::size_t>(kept));
    return kept;
}

}  // namespace zk
