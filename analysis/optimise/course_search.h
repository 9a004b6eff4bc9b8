// Coarse searches over the sample matrix. Every search keeps the later
// candidate in scan order on equal values.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/optimise/distance_workspace.h"

namespace zk {

struct CoarseCourse {
    bool found = false;
    int32_t value = 0;
    std::array<int32_t, 5> samples{};  // sample indices in course order
};

CoarseCourse best_two_points(const DistanceWorkspace& ws);
CoarseCourse best_three_points(const DistanceWorkspace& ws);
CoarseCourse best_four_points(const DistanceWorkspace& ws);
CoarseCourse best_five_points(const DistanceWorkspace& ws);
// Start, turn point, finish with the start-to-finish distance strictly below
// gap_m; value 2 x out leg - gap. Found only when the best value is not negative.
CoarseCourse best_out_and_return(const DistanceWorkspace& ws, int64_t gap_m);

}  // namespace zk
