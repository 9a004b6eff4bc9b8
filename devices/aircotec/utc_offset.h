// The Top Navigator's UTC offset as its dialog picks it: whole hours from 12
// down to -12 and an optional half hour that takes the sign of the hours.
#pragma once

#include <cstdint>

namespace zk::aircotec {

struct UtcOffsetChoice {
    int hours = 0;      // -12..12
    bool half = false;  // "30" minutes chosen
};

// hours x 3600, plus 1800 with the sign of the hours (for 0 hours, +1800).
int32_t utc_offset_seconds(UtcOffsetChoice choice);
// What the dialog shows for a stored offset.
UtcOffsetChoice utc_offset_choice(int32_t seconds);

}  // namespace zk::aircotec
