// Synthetic tracks for the distance search tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/model/track_point.h"

namespace zk::testing {

// A position about `east_m` / `north_m` metres from 46N 8E.
TrackPoint local_point(double east_m, double north_m, uint32_t t = 0);

// Straight legs through the given corners (metres), `per_leg` positions each,
// ending on the last corner, one second apart.
std::vector<TrackPoint> through(const std::vector<std::pair<double, double>>& corners, int per_leg);

// A random track of `count` positions of one of several shapes: closed loops,
// out-and-backs, zig-zags, lattice walks with many equal distances, repeated
// positions.
std::vector<TrackPoint> random_track(std::mt19937& rng, int count);

}  // namespace zk::testing
