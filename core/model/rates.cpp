/*
 * Measures ellipsoid distances between fixes and walks backwards from one fix over a window of
 * seconds, adding distance and GPS climb, to give mean speed and climb over that window.
 * back_step_metres can precompute each fix's backward step, so repeated walks over one track read
 * cached distances. walk_back uses that cache only when its size equals the point count.
 */
#include "core/model/rates.h"

#include "core/geodesy/distance.h"
#include "core/model/window_walk.h"

namespace zk {

double step_metres(const TrackPoint& a, const TrackPoint& b) {
    double metres = 0.0;
    if (geo_distance(semicircles_to_radians(a.latitude, a.longitude), semicircles_to_radians(b.latitude, b.longitude),
                     metres) != 0) {
        // A nonzero status from geo_distance means no distance, so the step counts as zero metres.
        return 0.0;
    }
    return metres;
}

double step_metres(const TrackPoint& a, const TrackPoint& b, const ReducedLatitude& a_u, const ReducedLatitude& b_u) {
    double metres = 0.0;
    if (geo_distance(semicircles_to_radians(a.latitude, a.longitude), semicircles_to_radians(b.latitude, b.longitude),
                     a_u, b_u, metres) != 0) {
        return 0.0;
    }
    return metres;
}

std::vector<ReducedLatitude> reduced_latitudes(std::span<const TrackPoint> points) {
    std::vector<ReducedLatitude> reduced;
    reduced.reserve(points.size());
    for (const TrackPoint& p : points) {
        reduced.push_back(reduced_latitude(semicircles_to_radians(p.latitude, p.longitude).latitude));
    }
    return reduced;
}

std::vector<double> back_step_metres(std::span<const TrackPoint> points, std::span<const ReducedLatitude> reduced) {
    std::vector<ReducedLatitude> own;
    // A reduced-latitude span of the wrong size is replaced by one computed here.
    if (reduced.size() != points.size()) {
        own = reduced_latitudes(points);
        reduced = own;
    }
    std::vector<double> steps(points.size(), 0.0);
    // The walk skips earlier fixes with the same time, so it always steps from
    // i to the last fix before i with another time.
    size_t before_group = 0;
    bool any_before = false;
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i - 1].time != points[i].time) {
            before_group = i - 1;
            any_before = true;
        }
        if (any_before) {
            // Example: times 10, 11, 11 measure both steps[1] and steps[2] to fix 0, the same step
            // walk_back takes from fix 2. Fixes before the first change of time stay 0.
            steps[i] = step_metres(points[i], points[before_group], reduced[i], reduced[before_group]);
        }
    }
    return steps;
}

WindowWalk walk_back(std::span<const TrackPoint> points, int index, double window_s,
                     std::span<const double> back_steps) {
    const bool cached = back_steps.size() == points.size();
    WindowWalk walk;
    // A walk only starts from a fix that has an earlier fix in its segment.
    if (index <= 0 || index >= static_cast<int>(points.size()) || points[index].segment_start()) {
        return walk;
    }
    int later = index;
    double elapsed = 0.0;
    for (int earlier = index - 1; earlier >= 0; --earlier) {
        const TrackPoint& to = points[later];
        const TrackPoint& from = points[earlier];
        if (from.time != to.time) {
            // Unsigned difference: a step back in time counts as a huge gap
            // and ends the walk with a negligible share.
            const double step_s = static_cast<double>(static_cast<uint32_t>(to.time - from.time));
            const double metres = cached ? back_steps[static_cast<size_t>(later)] : step_metres(to, from);
            const double climb_dm = static_cast<double>(to.gps_altitude) - from.gps_altitude;
            if (elapsed + step_s >= window_s) {
                // Only the part of the last step that fits the window counts. With 25-second steps
                // and a 60-second window, two steps give 50 s, and the third adds 0.4 of its
                // distance and climb.
                const double share = (window_s - elapsed) / step_s;
                walk.distance_m += share * metres;
                walk.climb_dm += share * climb_dm;
                walk.elapsed_s = window_s;
                return walk;
            }
            elapsed += step_s;
            walk.distance_m += metres;
            walk.climb_dm += climb_dm;
            walk.elapsed_s = elapsed;
            later = earlier;
        }
        // The step into the segment start has already been added; the walk never goes past it.
        if (from.segment_start()) {
            break;
        }
    }
    return walk;
}

void mean_rates_60s(std::span<const TrackPoint> points, int index, double& speed_kmh, double& climb_ms,
                    std::span<const double> back_steps) {
    const WindowWalk walk = walk_back(points, index, 60.0, back_steps);
    // Metres per 60 s times 0.06 gives km/h, and decimetres per 60 s divided by 600 gives m/s. The
    // divisor is always the full 60 s, even when the walk ends sooner.
    speed_kmh = walk.distance_m * 0.06;
    climb_ms = walk.climb_dm * 0.001666667;
}

void mean_speed_window(std::span<const TrackPoint> points, int index, double& speed_kmh, int window_s,
                       std::span<const double> back_steps) {
    if (window_s <= 0) {
        speed_kmh = 0.0;
        return;
    }
    const WindowWalk walk = walk_back(points, index, window_s, back_steps);
    speed_kmh = walk.distance_m * 3.6 / window_s;
}

}  // namespace zk
