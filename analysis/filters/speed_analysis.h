// Drops positions that no glider could have reached from its neighbours.
#pragma once

#include <vector>

#include "core/model/track_point.h"

namespace zk {

// Positions below this count pass unchanged.
inline constexpr int kSpeedAnalysisMinPositions = 20;

// Finds the speed that 95 % of the legs stay under (1 m/s buckets), sets the
// threshold at 3 x bucket + 1 m/s, anchors at the end of the first run of 10 slow
// legs and walks back and forth from there, keeping each position that is slow
// from the last kept one. Without such a run the whole track is rejected (0).
// Fixes repeated with the same time count as one position (the last of them):
// a pair with no time between them neither votes nor is judged.
// Works in place without extra memory; returns the new count.
int speed_analysis_filter(std::vector<TrackPoint>& points);

}  // namespace zk
