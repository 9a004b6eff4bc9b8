// Distances on the WGS84 ellipsoid and on the FAI sphere.
#pragma once

#include "core/geodesy/units.h"

namespace zk {

// Ellipsoidal distance [m] by Vincenty's inverse formula. Returns 0 on success,
// -1 when the iteration does not converge (out is then left unwritten).
// Never allocates.
int geo_distance(const GeoPosition& from, const GeoPosition& to, double& out);

// The part of the formula that depends on one end alone (sine and cosine of
// the reduced latitude): worked out once per position where many distances
// share their ends.
struct ReducedLatitude {
    double sin_u = 0;
    double cos_u = 0;
};
ReducedLatitude reduced_latitude(double latitude);
// geo_distance with both ends' reduced latitudes given: the same result to the bit.
int geo_distance(const GeoPosition& from, const GeoPosition& to, const ReducedLatitude& from_u,
                 const ReducedLatitude& to_u, double& out);

// Great-circle distance [m] on the sphere of radius 6371000 m.
double fai_sphere_distance(const GeoPosition& from, const GeoPosition& to);

}  // namespace zk
