// Estimate of the time a flight download still needs, from the flight's listed
// duration and how fast its positions' times have advanced so far.
#pragma once

#include <chrono>
#include <cstdint>

namespace zk {

class RemainingTime {
public:
    // duration: the flight's listed duration in seconds (0 = unknown).
    void start(uint32_t duration, uint32_t first_point_time);
    // Seconds still to go when the latest position has this time; 0 when unknown.
    int seconds_left(uint32_t latest_point_time) const;

private:
    uint32_t duration_ = 0;
    uint32_t first_time_ = 0;
    std::chrono::steady_clock::time_point started_{};
};

}  // namespace zk
