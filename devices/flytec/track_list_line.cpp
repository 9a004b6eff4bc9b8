/*
 * Parses one $PBRTL track list line into a TrackListEntry and returns the first problem found as a
 * message.
 */
#include "devices/flytec/track_list_line.h"

#include <array>
#include <string>

#include "core/geodesy/nmea.h"
#include "core/geodesy/time_base.h"
#include "core/model/track_list_fields.h"

namespace zk::flytec {

const char* parse_track_list_line(std::string_view line, TrackListEntry& entry) {
    std::array<std::string_view, 10> fields;
    const int n = nmea_split(line, fields);
    // Six fields are needed: identifier, count, number, date, start time and duration.
    if (n < 6) return "NMEA line parse error";
    if (fields[0] != "$PBRTL") return "Bad NMEA identifier";
    if (!parse_list_number(fields[1], entry.count)) return "Bad track count parameter";
    if (!parse_list_number(fields[2], entry.number)) return "Bad track index parameter";
    SystemTime date;
    if (!parse_list_date(fields[3], date)) return "Bad track date parameter";
    int h = 0, m = 0, s = 0;
    if (!parse_list_time(fields[4], h, m, s)) return "Bad track time parameter";
    // The start time is merged into the parsed date before conversion, so start holds both.
    date.hour = static_cast<uint16_t>(h);
    date.minute = static_cast<uint16_t>(m);
    date.second = static_cast<uint16_t>(s);
    entry.start = timestamp_from_date(date);
    entry.duration = 0;
    // Numbers from 100 up keep duration 0 and skip field 5. Below 100, a duration of 00:45:30
    // gives 2730 s.
    if (entry.number < 100) {
        if (!parse_list_time(fields[5], h, m, s)) return "Bad track duration parameter";
        entry.duration = static_cast<uint32_t>(h * 3600 + m * 60 + s);
    }
    return nullptr;
}

}  // namespace zk::flytec
