// The logic of the "Coordinate conversion" dialog: degrees to UTM and back
// (WGS84 only).
#pragma once

#include <cstddef>
#include <string>

#include "core/geodesy/text.h"

namespace zk {

struct App;

inline constexpr std::size_t kConversionFieldMax = 80;

struct ConversionFields {
    std::string zone, easting, northing, latitude, longitude;
};

// "To UTM/UPS": reads latitude, longitude and the optional zone (its number
// forces the zone, its letter is ignored) and writes zone, easting and northing.
// Returns 0, or -1 after an error box with every field left as typed.
int convert_to_utm(App& app, ConversionFields& fields);

// "To degrees": reads zone, easting and northing and writes latitude and longitude.
int convert_to_degrees(App& app, ConversionFields& fields);

// "N 47 05 30.12345" / "E 008 10 01.00000": seconds with five decimals, a
// rounding up to the next whole second carried into seconds, minutes, degrees.
std::string format_dms5_text(double radians, CoordAxis axis);

}  // namespace zk
