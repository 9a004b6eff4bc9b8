// One line of an instrument's track list:
// $PBRTL,count,number,dd.mm.yy,hh:mm:ss,hh:mm:ss*hh
#pragma once

#include <cstdint>
#include <string_view>

#include "core/model/system_time.h"

namespace zk::flytec {

struct TrackListEntry {
    int count = 0;          // flights on the instrument
    int number = 0;         // this flight's number (0..99 are kept)
    uint32_t start = 0;     // date and start time, time base seconds
    uint32_t duration = 0;  // seconds
};

// Parses a complete line ("$PBRTL,..." with its checksum, without CR LF).
// Returns nullptr on success, else the message to report (caption "Read GPS
// track list"). The duration is checked only for numbers below 100.
const char* parse_track_list_line(std::string_view line, TrackListEntry& entry);

}  // namespace zk::flytec
