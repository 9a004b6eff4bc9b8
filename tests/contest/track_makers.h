// Small tracks for the exactness checks: random flights from a seed, and
// real flights thinned to a few hundred fixes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/track_point.h"

namespace zk::testing {

struct RandomFlight {
    uint32_t seed = 1;
    int fixes = 100;
    double leg_km = 10;      // rough size of the course
    double return_km = 0.5;  // how far from the take-off the flight ends
    bool duplicates = false; // repeat some fixes unchanged
};

std::vector<TrackPoint> random_flight(const RandomFlight& shape);
// Every k-th fix so that at most `count` remain.
std::vector<TrackPoint> thinned(const std::vector<TrackPoint>& fixes, size_t count);

}  // namespace zk::testing
