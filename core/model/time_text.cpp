/*
 * Formats time-base timestamps as calendar text, and second counts as h:m:s text, for the
 * displays.
 */
#include "core/model/time_text.h"

#include <cstdio>

#include "core/geodesy/time_base.h"

namespace zk {

std::string date_time_text(uint32_t timestamp) {
    const SystemTime t = date_from_timestamp(timestamp);
    char text[48];
    std::snprintf(text, sizeof text, "%d-%02d-%02d  %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string duration_text(uint32_t seconds) {
    char text[32];
    // Hours are not wrapped: 360000 seconds gives "100:00:00".
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600U, seconds / 60U % 60U, seconds % 60U);
    return text;
}

}  // namespace zk
