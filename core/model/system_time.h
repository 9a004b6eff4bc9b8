// Calendar time record, the shape the platform's clock and the time base use.
#pragma once

#include <cstdint>

namespace zk {

struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;         // 1..12
    uint16_t day_of_week = 0;   // left unset by date_from_timestamp
    uint16_t day = 0;           // 1..31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
    bool operator==(const SystemTime&) const = default;
};

// The current UTC time of the machine.
SystemTime system_time_now();

}  // namespace zk
