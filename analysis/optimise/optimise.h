// The greatest courses of a track: 2 to 5 points, out-and-return, flat and
// FAI triangle. A coarse search on at most 2000 projected samples, then a
// fine stage on the full track with ellipsoidal distances.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "analysis/optimise/distance_results.h"
#include "core/model/track_point.h"

namespace zk {

inline constexpr uint32_t kDefaultGapDistance = 800;  // metres

struct OptimiseOptions {
    uint32_t gap_m = kDefaultGapDistance;  // 0 disables out-and-return and triangles
    bool loop_courses = true;              // false under a batch job's NOLOOPOPT
    std::function<void(const std::string&)> status;  // progress texts, may be empty
    const std::atomic<bool>* halt = nullptr;  // read by the triangle search only
    std::atomic<bool>* finished = nullptr;    // set when the run ends
    int threads = 0;                          // triangle search threads, 0: one per core
};

// Fills `results`; returns 0, or -1 when the tables cannot be allocated
// (results are then untouched).
int optimise_distances(std::span<const TrackPoint> points, DistanceResults& results, const OptimiseOptions& options);

}  // namespace zk
