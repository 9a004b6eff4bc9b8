// Distances on the WGS84 ellipsoid and on the FAI sphere.
#pragma once

#include "core/geodesy/units.h"

namespace zk {

// Ellipsoidal distance [m] by Vincenty's inverse formula. Returns 0 on success,
// -1 when the iteration does not converge (out is then left unwritten).
// Never allocates.
int geo_distance(const GeoPosition& from, const GeoPosition& to, double& out);

// Great-circle distance [m] on the sphere of radius 6371000 m.
double fai_sphere_distance(const GeoPosition& from, const GeoPosition& to);

}  // namespace zk
