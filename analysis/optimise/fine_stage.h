// The fine stage: each turn point of a coarse course moves up to two positions
// either way in the full track and every combination is re-measured with the
// ellipsoidal distance; the last of equal combinations wins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "core/model/track_point.h"

namespace zk {

// Ellipsoidal distances between track positions, remembered per ordered pair
// so that each pair is computed once per fine stage.
class LegMeter {
public:
    explicit LegMeter(std::span<const TrackPoint> points) : points_(points) {}
    // geo_distance from points[from] to points[to], 0 when it fails.
    double operator()(int32_t from, int32_t to);

private:
    std::span<const TrackPoint> points_;
    std::array<int32_t, 512> from_{};
    std::array<int32_t, 512> to_{};
    std::array<double, 512> metres_{};
    std::array<bool, 512> used_{};
};

// One tried combination: its value and whether it may be chosen at all.
struct FineValue {
    bool allowed = false;
    double value = 0.0;
};

// Tries every combination of the `count` points of `course` moved by -2..+2,
// nested in course order, with strictly increasing indices inside the track
// and room for the points after each. A combination replaces the best when
// allowed and its value is at least the best (which starts at 0). Returns
// true and writes `best` when some combination was accepted.
bool refine_course(std::span<const TrackPoint> points, const std::array<int32_t, 5>& course, int count,
                   const std::function<FineValue(const std::array<int32_t, 5>&, LegMeter&)>& measure,
                   std::array<int32_t, 5>& best, double& best_value);

// Ellipsoidal distance between two positions, 0 on failure.
double leg_distance(std::span<const TrackPoint> points, int32_t from, int32_t to);

}  // namespace zk
