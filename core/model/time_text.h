// Date, time and duration texts of the track and waypoint displays.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

// "%d-%02d-%02d  %02d:%02d:%02d" (two blanks), as the New Track Log dialog shows.
std::string date_time_text(uint32_t timestamp);
// "%02d:%02d:%02d" of a number of seconds (hours may exceed 99).
std::string duration_text(uint32_t seconds);

}  // namespace zk
