/*
 * Computes distances between positions given in radians: Vincenty's inverse iteration on the WGS84
 * ellipsoid, and the spherical law of cosines on the FAI sphere. The three-argument geo_distance
 * works out both reduced latitudes and hands over to the five-argument form. Callers with many
 * distances sharing an end can call that form directly with values from reduced_latitude. Both
 * forms give exactly 0 for positions within the same_position tolerances, and they write out only
 * on success.
 */
#include "core/geodesy/distance.h"

#include <cmath>

#include "core/geodesy/ellipsoid.h"

namespace zk {

namespace {

// Closer than Vincenty's formula can tell apart: the distance is 0.
bool same_position(const GeoPosition& a, const GeoPosition& b) {
    return std::fabs(a.latitude - b.latitude) < 1.5e-9 && std::fabs(a.longitude - b.longitude) < 1e-9;
}

}  // namespace

ReducedLatitude reduced_latitude(double latitude) {
    // Reduced latitude u, with tan u = (1 - f) tan(latitude); only its sine and cosine are kept,
    // as the iteration needs no more.
    const double u = std::atan(wgs84::kOneMinusFlattening * std::tan(latitude));
    return {std::sin(u), std::cos(u)};
}

int geo_distance(const GeoPosition& from, const GeoPosition& to, double& out) {
    if (same_position(from, to)) {
        out = 0.0;
        return 0;
    }
    // Equal positions are told apart first: they need no reduced latitudes.
    return geo_distance(from, to, reduced_latitude(from.latitude), reduced_latitude(to.latitude), out);
}

int geo_distance(const GeoPosition& from, const GeoPosition& to, const ReducedLatitude& from_u,
                 const ReducedLatitude& to_u, double& out) {
    using namespace wgs84;
    // Repeated here so a direct caller of this overload gets the same 0 for coincident ends.
    if (same_position(from, to)) {
        out = 0.0;
        return 0;
    }
    const double sin_u1 = from_u.sin_u, cos_u1 = from_u.cos_u;
    const double sin_u2 = to_u.sin_u, cos_u2 = to_u.cos_u;

    double l = to.longitude - from.longitude;
    if (std::fabs(l) < 1e-10) {
        l = 1e-10;  // same meridian: a tiny positive difference keeps the formula regular
    }
    double lambda = l;
    double sin_sigma = 0.0, cos_sigma = 0.0, sigma = 0.0, cos2_alpha = 0.0, cos2_sigma_m = 0.0;
    // lambda starts at the longitude difference and is refined until two successive values differ
    // by less than 1e-10 relative; iteration > 0 forces at least two rounds, and after 100 rounds
    // -1 is returned with out untouched.
    for (int iteration = 0;; ++iteration) {
        if (iteration >= 100) {
            return -1;
        }
        const double sin_lambda = std::sin(lambda), cos_lambda = std::cos(lambda);
        const double a = cos_u2 * sin_lambda;
        const double b = cos_u1 * sin_u2 - sin_u1 * cos_u2 * cos_lambda;
        sin_sigma = std::sqrt(a * a + b * b);
        cos_sigma = sin_u1 * sin_u2 + cos_u1 * cos_u2 * cos_lambda;
        const double quotient = sin_sigma / cos_sigma;
        // atan gives -pi/2..pi/2, and sin_sigma is never negative, so a negative quotient means
        // cos_sigma < 0; adding pi puts sigma in 0..pi.
        sigma = std::atan(quotient);
        if (quotient < 0.0) {
            sigma += M_PI;
        }
        const double sin_alpha = cos_u1 * cos_u2 * sin_lambda / sin_sigma;
        const double alpha = std::asin(sin_alpha);
        const double cos_alpha = std::cos(alpha);
        cos2_alpha = cos_alpha * cos_alpha;
        // Both ends on the equator: the geodesic runs along it and the term vanishes.
        cos2_sigma_m = cos2_alpha != 0.0 ? cos_sigma - 2.0 * sin_u1 * sin_u2 / cos2_alpha : 0.0;
        const double c = kFlatteningBy16 * cos2_alpha * (4.0 + kFlattening * (4.0 - 3.0 * cos2_alpha));
        const double lambda_new =
            l + (1.0 - c) * kFlattening * sin_alpha *
                    (sigma + c * sin_sigma * (cos2_sigma_m + c * cos_sigma * (2.0 * cos2_sigma_m * cos2_sigma_m - 1.0)));
        const bool converged = iteration > 0 && std::fabs((lambda_new - lambda) / lambda_new) < 1e-10;
        lambda = lambda_new;
        if (converged) {
            break;
        }
    }
    // With the converged sigma, the series A and B in u^2 = cos^2(alpha) e'^2 give the correction
    // delta_sigma, and the distance is b * A * (sigma - delta_sigma).
    const double u_2 = cos2_alpha * kSecondEccentricity2;
    const double big_a = 1.0 + u_2 * (0.25 + u_2 * (-0.046875 + u_2 * (0.01953125 - 0.01068115234375 * u_2)));
    const double big_b = u_2 * (0.25 + u_2 * (-0.125 + u_2 * (0.072265625 - 0.0458984375 * u_2)));
    const double m2 = cos2_sigma_m * cos2_sigma_m;
    const double delta_sigma =
        big_b * sin_sigma *
        (cos2_sigma_m + big_b / 4.0 *
                            (cos_sigma * (2.0 * m2 - 1.0) -
                             big_b / 6.0 * cos2_sigma_m * (4.0 * sin_sigma * sin_sigma - 3.0) * (4.0 * m2 - 3.0)));
    const double distance = kSemiMinorAxis * big_a * (sigma - delta_sigma);
    if (!std::isfinite(distance)) {
        return -1;
    }
    out = distance;
    return 0;
}

double fai_sphere_distance(const GeoPosition& from, const GeoPosition& to) {
    const double c = std::cos(from.longitude - to.longitude) * std::cos(to.latitude) * std::cos(from.latitude) +
                     std::sin(to.latitude) * std::sin(from.latitude);
    // Rounding can push c just past 1 for near-equal points or below -1 for near-antipodal ones;
    // the first gives 0, the second is clamped so acos gives pi, that is pi * 6371000 m.
    if (c >= 1.0) {
        return 0.0;
    }
    return wgs84::kFaiSphereRadius * std::acos(c < -1.0 ? -1.0 : c);
}

}  // namespace zk
