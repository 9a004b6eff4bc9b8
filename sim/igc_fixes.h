// The fixes of an IGC file as the emulators need them to encode a flight in
// an instrument's own format: B records with the file's date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::sim {

struct IgcFix {
    uint32_t time = 0;          // seconds since 1989-12-31 00:00:00 UTC
    int32_t latitude = 0;       // thousandths of a minute, north positive
    int32_t longitude = 0;      // thousandths of a minute, east positive
    int32_t pressure_altitude = 0;  // metres
    int32_t gps_altitude = 0;       // metres
};

// The B records in file order; a time more than an hour before the previous
// one starts the next day.
std::vector<IgcFix> igc_fixes(std::string_view igc);

// The whole file, or an empty text when it cannot be read.
std::string read_whole_file(const std::string& path);

// Parts of text separated by sep (empty parts kept).
std::vector<std::string_view> split_text(std::string_view text, char sep);

}  // namespace zk::sim
