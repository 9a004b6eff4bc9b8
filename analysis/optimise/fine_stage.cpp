/*
 * Refines coarse courses on the full track. refine_course sets up a Search, which recursively
 * places each point at its coarse position -2..+2 and hands every complete combination to the
 * caller's measure. measure takes its leg lengths from one LegMeter per refinement, which caches
 * leg_distance results per ordered pair.
 */
#include "analysis/optimise/fine_stage.h"

#include "core/geodesy/distance.h"

namespace zk {

double leg_distance(std::span<const TrackPoint> points, int32_t from, int32_t to) {
    const TrackPoint& a = points[static_cast<size_t>(from)];
    const TrackPoint& b = points[static_cast<size_t>(to)];
    double metres = 0.0;
    // A failing geo_distance gives 0 for the leg rather than an error.
    if (geo_distance(semicircles_to_radians(a.latitude, a.longitude), semicircles_to_radians(b.latitude, b.longitude),
                     metres) != 0) {
        return 0.0;
    }
    return metres;
}

double LegMeter::operator()(int32_t from, int32_t to) {
    // Open addressing over a small table; every fine stage touches a
    // few hundred distinct ordered pairs of its 25 candidate positions.
    size_t slot = (static_cast<uint32_t>(from) * 2654435761U ^ static_cast<uint32_t>(to) * 40503U) % from_.size();
    for (size_t probe = 0; probe < from_.size(); ++probe) {
        if (!used_[slot]) {
            used_[slot] = true;
            from_[slot] = from;
            to_[slot] = to;
            metres_[slot] = leg_distance(points_, from, to);
            return metres_[slot];
        }
        if (from_[slot] == from && to_[slot] == to) {
            return metres_[slot];
        }
        // Linear probing: a collision tries the next slot, wrapping at 512.
        slot = (slot + 1) % from_.size();
    }
    // Once all 512 slots are taken, the distance is computed again on each call, uncached.
    return leg_distance(points_, from, to);
}

namespace {

struct Search {
    std::span<const TrackPoint> points;
    const std::array<int32_t, 5>& course;
    int count;
    const std::function<FineValue(const std::array<int32_t, 5>&, LegMeter&)>& measure;
    LegMeter meter;
    std::array<int32_t, 5> trial{};
    std::array<int32_t, 5>& best;
    double& best_value;
    bool found = false;

    void place(int q) {
        if (q == count) {
            const FineValue v = measure(trial, meter);
            // An allowed value of at least the best replaces it, so among equal values the last in
            // nesting order wins. A value of 0 is accepted, while negative ones never are.
            if (v.allowed && v.value >= best_value) {
                best_value = v.value;
                best = trial;
                found = true;
            }
            return;
        }
        const int64_t size = static_cast<int64_t>(points.size());
        for (int64_t idx = int64_t{course[q]} - 2; idx <= int64_t{course[q]} + 2; ++idx) {
            // The upper bound leaves room for the count - 1 - q points still to place. With 100
            // positions and 5 points, the first point stops at 95.
            if (idx < 0 || idx > size - count + q) {
                continue;
            }
            // Shifted points must keep strictly increasing indices, even where the windows of
            // neighbours overlap.
            if (q > 0 && idx <= trial[q - 1]) {
                continue;
            }
            trial[q] = static_cast<int32_t>(idx);
            place(q + 1);
        }
    }
};

}  // namespace

bool refine_course(std::span<const TrackPoint> points, const std::array<int32_t, 5>& course, int count,
                   const std::function<FineValue(const std::array<int32_t, 5>&, LegMeter&)>& measure,
                   std::array<int32_t, 5>& best, double& best_value) {
    best_value = 0.0;
    // Search writes through its references to best and best_value, and its LegMeter lives only for
    // this one refinement.
    Search search{points, course, count, measure, LegMeter(points), {}, best, best_value};
    search.place(0);
    return search.found;
}

}  // namespace zk
