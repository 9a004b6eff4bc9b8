/*
 * Builds the caption, the row texts and the printed flight list of an instrument's track list from
 * time-base starts and durations in seconds.
 */
#include "core/model/track_list_text.h"

#include <cstdio>

#include "core/geodesy/time_base.h"

namespace zk {

std::string track_list_caption(std::string_view port_name, std::string_view instrument_name) {
    return "Track List (" + std::string(port_name) + ", " + std::string(instrument_name) + ")";
}

std::string track_list_row_text(int number, uint32_t start, uint32_t duration) {
    const SystemTime t = date_from_timestamp(start);
    char text[96];
    // Hours of the duration are unpadded: 3725 seconds gives "1:02:05".
    std::snprintf(text, sizeof text, "%02d   %d-%02d-%02d   %02d:%02d:%02d   %u:%02u:%02u", number, t.year, t.month,
                  t.day, t.hour, t.minute, t.second, duration / 3600U, duration / 60U % 60U, duration % 60U);
    return text;
}

std::string flight_list_text(std::span<const uint32_t> starts, std::span<const uint32_t> durations) {
    std::string out = "Flightlist:\n";
    // Only as many entries as the shorter span holds are printed; a start of 0 marks an unused
    // slot and is skipped.
    const std::size_t n = starts.size() < durations.size() ? starts.size() : durations.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (starts[i] == 0) continue;
        const SystemTime t = date_from_timestamp(starts[i]);
        const uint32_t d = durations[i];
        char line[96];
        // The year is printed in full, so 3 May 2024 begins "2024.05.03".
        std::snprintf(line, sizeof line, "%02d.%02d.%02d,%02d:%02d:%02d,%u:%02u:%02u\n", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, d / 3600U, d / 60U % 60U, d % 60U);
        out += line;
    }
    return out;
}

}  // namespace zk
