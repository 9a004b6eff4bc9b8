/*
 * Scales the wall time spent so far by the share of the flight still uncovered.
 */
#include "core/jobs/remaining_time.h"

namespace zk {

void RemainingTime::start(uint32_t duration, uint32_t first_point_time) {
    duration_ = duration;
    first_time_ = first_point_time;
    started_ = std::chrono::steady_clock::now();
}

int RemainingTime::seconds_left(uint32_t latest_point_time) const {
    const double covered = static_cast<double>(latest_point_time - first_time_);
    if (duration_ == 0 || covered <= 0.0 || covered >= duration_) return 0;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Example: duration 3600, with 600 s covered in 20 s elapsed, gives 20*3000/600 = 100 s.
    return static_cast<int>(elapsed * (duration_ - covered) / covered + 0.5);
}

}  // namespace zk
