// The fixes of an IGC flight, read for the emulators that store positions in
// a binary memory of their own (the files' text is not kept).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zk::sim {

struct DegreeFix {
    uint32_t time = 0;        // seconds since 1989-12-31 00:00:00 UTC
    double latitude = 0;      // degrees, south negative
    double longitude = 0;     // degrees, west negative
    int pressure_altitude = 0;  // metres
    int gnss_altitude = 0;      // metres
};

// The B records in order, as igc_fixes reads them, in degrees.
std::vector<DegreeFix> igc_degree_fixes(std::string_view igc);

}  // namespace zk::sim
