// Checks that outside input gives a position on the globe.
#pragma once

#include <cstdint>

#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"

namespace zk {

// A stored position lies on the globe: |latitude| at most 90 degrees (every
// longitude word is within +-180 degrees). Readers refuse any other.
bool position_on_globe(int32_t latitude, int32_t longitude);

// Inverse UTM of outside input: false, geo untouched, when the zone is not
// 1..60, the easting or northing lies outside what a zone covers, or the
// result is off the globe.
bool geo_from_utm_checked(const UtmPosition& utm, GeoPosition& geo);

}  // namespace zk
