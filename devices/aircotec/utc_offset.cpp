/*
 * Converts between the dialog's whole hours plus optional half hour and an offset in seconds; the
 * reverse direction clamps the hours to -12..12.
 */
#include "devices/aircotec/utc_offset.h"

namespace zk::aircotec {

int32_t utc_offset_seconds(UtcOffsetChoice choice) {
    int32_t seconds = choice.hours * 3600;
    if (choice.half) seconds += choice.hours < 0 ? -1800 : 1800;
    return seconds;
}

UtcOffsetChoice utc_offset_choice(int32_t seconds) {
    UtcOffsetChoice choice;
    // Division truncates toward zero and any remainder sets the half hour, so -5400 gives -1 hours
    // and a half, which converts back to -5400.
    choice.hours = seconds / 3600;
    choice.half = seconds % 3600 != 0;
    if (choice.hours < -12) choice.hours = -12;
    if (choice.hours > 12) choice.hours = 12;
    return choice;
}

}  // namespace zk::aircotec
