// A flight as the GPS emulators serve it: the fixes of an IGC file's B
// records, in the IGC file's own precision (thousandths of a minute, whole
// metres, whole seconds). Each emulator encodes these in its own format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::sim {

struct ServedFix {
    int64_t unix_time = 0;      // seconds since 1970-01-01 UTC
    int32_t latitude_mm = 0;    // thousandths of an arc-minute, north positive
    int32_t longitude_mm = 0;   // thousandths of an arc-minute, east positive
    int32_t gps_altitude_m = 0; // GNSS altitude, metres
    bool valid = true;          // IGC fix validity 'A'

    double latitude_degrees() const { return latitude_mm / 60000.0; }
    double longitude_degrees() const { return longitude_mm / 60000.0; }
};

struct CivilTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
CivilTime civil_from_unix(int64_t unix_time);

// The fixes of the B records of an IGC text (date from HFDTE, times that run
// past midnight go on into the next day). Empty when there are none.
std::vector<ServedFix> fixes_from_igc(std::string_view igc);
// The same for a file; empty when it cannot be read.
std::vector<ServedFix> fixes_from_igc_file(const std::string& path);

// The flight named by the environment variable (a path), or empty.
std::vector<ServedFix> fixes_from_environment(const char* variable);

}  // namespace zk::sim
