// A plain, unoptimised distance search written straight from the rules, used
// to check the production search and as the benchmark baseline.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/optimise/distance_results.h"
#include "core/model/track_point.h"

namespace zk::reference {

DistanceResults optimise(std::span<const TrackPoint> points, uint32_t gap_m);

}  // namespace zk::reference
