// A position as the coordinate tools show and read it: degree text or UTM text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/geodesy/units.h"

namespace zk {

struct PositionFields {
    std::string latitude, longitude;      // degree mode
    std::string zone, easting, northing;  // UTM mode
};

// Prints a position [semicircles]: degree mode with the degree printer, UTM mode
// with the automatic zone as "%02d%c" and easting and northing as "%07d" of the
// metres plus 0.5. The other mode's fields are left empty.
PositionFields position_fields(int32_t latitude, int32_t longitude, bool utm);

// Only blanks (or nothing): the field counts as missing.
bool field_is_blank(std::string_view text);

// Semicircles of a position in radians.
void position_to_semicircles(const GeoPosition& p, int32_t& latitude, int32_t& longitude);

}  // namespace zk
