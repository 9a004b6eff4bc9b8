/*
 * Reads the system clock and breaks it into UTC calendar fields with gmtime_r, adding the
 * milliseconds within the current second.
 */
#include "core/model/system_time.h"

#include <chrono>
#include <ctime>

namespace zk {

SystemTime system_time_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&secs, &utc);
    // Milliseconds since the epoch modulo 1000 give the 0..999 part.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    SystemTime t;
    t.year = static_cast<uint16_t>(utc.tm_year + 1900);
    t.month = static_cast<uint16_t>(utc.tm_mon + 1);
    t.day_of_week = static_cast<uint16_t>(utc.tm_wday);
    t.day = static_cast<uint16_t>(utc.tm_mday);
    t.hour = static_cast<uint16_t>(utc.tm_hour);
    t.minute = static_cast<uint16_t>(utc.tm_min);
    t.second = static_cast<uint16_t>(utc.tm_sec);
    t.milliseconds = static_cast<uint16_t>(ms);
    return t;
}

}  // namespace zk
