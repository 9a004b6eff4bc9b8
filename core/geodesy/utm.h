// Transverse Mercator projections: UTM and a local projection for speed.
#pragma once

#include <cstdint>

#include "core/geodesy/units.h"

namespace zk {

struct UtmPosition {
    double easting = 0.0;   // metres, false easting 500000 included
    double northing = 0.0;  // metres, 10000000 added in the southern hemisphere
    int32_t zone = 0;       // 1..60; 0 on input: choose the zone
    char band = 0;          // latitude band letter
};

// Forward UTM; keeps a non-zero zone given on entry, always sets the band.
void utm_from_geo(const GeoPosition& geo, UtmPosition& utm);
// Inverse UTM; the band letter only selects the hemisphere.
void geo_from_utm(const UtmPosition& utm, GeoPosition& geo);
// Transverse Mercator with the UTM scale on any central meridian [rad],
// without false easting or northing; x east, y north [m].
void tm_project_local(const GeoPosition& geo, double central_longitude, double& x, double& y);

}  // namespace zk
