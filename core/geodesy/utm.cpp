/*
 * Converts between geographic positions in radians and UTM coordinates on WGS84 with transverse
 * Mercator series. utm_from_geo picks the band from the latitude and the zone from utm.zone, or
 * from choose_zone when that is 0. It projects about the zone's central meridian with tm_forward
 * and adds the false origins. geo_from_utm reverses this from the footpoint latitude and reads the
 * band only for the hemisphere. tm_project_local uses the forward series about any meridian, with
 * no false origins.
 */
#include "core/geodesy/utm.h"

#include <cmath>

#include "core/geodesy/ellipsoid.h"

namespace zk {

namespace {

using namespace wgs84;

constexpr double kFalseEasting = 500000.0;
constexpr double kSouthernFalseNorthing = 10000000.0;

// Redfearn's transverse Mercator series, forward, scaled by k0 * a. omega is
// the longitude difference to the central meridian.
void tm_forward(double lat, double omega, double& x, double& y) {
    const double s = std::sin(lat), c = std::cos(lat);
    const double t = std::tan(lat);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double nu = 1.0 / std::sqrt(1.0 - kEccentricity2 * s * s);  // nu / a
    const double psi = 1.0 + kSecondEccentricity2Tm * c * c;          // nu / rho
    const double psi2 = psi * psi, psi3 = psi2 * psi, psi4 = psi3 * psi;
    const double w = omega * c, w2 = w * w, w3 = w2 * w, w4 = w3 * w, w5 = w4 * w, w6 = w5 * w, w7 = w6 * w,
                 w8 = w7 * w;

    const double east = nu * (w + w3 / 6.0 * (psi - t2) +
                              w5 / 120.0 * (4.0 * psi3 * (1.0 - 6.0 * t2) + psi2 * (1.0 + 8.0 * t2) - 2.0 * psi * t2 + t4) +
                              w7 / 5040.0 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6));
    // The meridian arc term, a series in sines of even multiples of the latitude, in the same
    // units as east so both scale by k0 * a.
    const double arc = 0.9983242984527952 * lat - 0.002514607060518705 * std::sin(2.0 * lat) +
                       2.6390465943376217e-6 * std::sin(4.0 * lat) - 3.4180460865957886e-9 * std::sin(6.0 * lat);
    const double north =
        arc + nu * t *
                  (w2 / 2.0 + w4 / 24.0 * (4.0 * psi2 + psi - t2) +
                   w6 / 720.0 *
                       (8.0 * psi4 * (11.0 - 24.0 * t2) - 28.0 * psi3 * (1.0 - 6.0 * t2) + psi2 * (1.0 - 32.0 * t2) -
                        2.0 * psi * t2 + t4) +
                   w8 / 40320.0 * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6));
    x = kScaledSemiMajorAxis * east;
    y = kScaledSemiMajorAxis * north;
}

char band_letter(double lat_degrees) {
    if (lat_degrees < -80.0) {
        return 'B';
    }
    // X spans 72 to 84 degrees, 12 wide, so it is tested before the 8-degree table; 47 degrees
    // gives floor(127 / 8) = 15, band 'T'.
    if (lat_degrees >= 84.0) {
        return 'Y';
    }
    if (lat_degrees >= 72.0) {
        return 'X';
    }
    static constexpr char kBands[] = "CDEFGHJKLMNPQRSTUVWX";
    return kBands[static_cast<int>(std::floor((lat_degrees + 80.0) / 8.0))];
}

int32_t choose_zone(char band, double lon, double lon_degrees) {
    // Fixed zones override the regular 6-degree zones in band V between 3 and 12 degrees east and
    // in band X between 0 and 42 degrees east.
    if (band == 'V' && lon_degrees >= 3.0 && lon_degrees < 12.0) {
        return 32;
    }
    if (band == 'X' && lon_degrees >= 0.0 && lon_degrees < 42.0) {
        if (lon_degrees < 9.0) return 31;
        if (lon_degrees < 21.0) return 33;
        if (lon_degrees < 33.0) return 35;
        return 37;
    }
    const double raw = std::trunc(lon * 9.54929658551372 + 30.0) + 1.0;
    // Clamped to 1..60 so a longitude at or past the edges still gives a valid zone.
    if (!(raw >= 1.0)) return 1;  // also catches NaN
    if (raw > 60.0) return 60;
    return static_cast<int32_t>(raw);
}

// Zone 1 gives -177 degrees and zone 32 gives (64 - 61) * 3 = 9 degrees, returned in radians.
double central_meridian(int32_t zone) { return (2.0 * zone - 61.0) * 3.0 * kDegreesToRadians; }

}  // namespace

void utm_from_geo(const GeoPosition& geo, UtmPosition& utm) {
    const double lat_degrees = geo.latitude / kDegreesToRadians;
    const char band = band_letter(lat_degrees);
    // A non-zero zone already in utm forces the projection into that zone, so a caller who wants
    // the automatic choice sets utm.zone to 0 first.
    const int32_t zone = utm.zone != 0 ? utm.zone : choose_zone(band, geo.longitude, geo.longitude / kDegreesToRadians);
    double x = 0.0, y = 0.0;
    tm_forward(geo.latitude, geo.longitude - central_meridian(zone), x, y);
    utm.easting = kFalseEasting + x;
    // Southern latitudes give a negative y, which 10000 km lifts to a positive northing.
    utm.northing = geo.latitude < 0.0 ? y + kSouthernFalseNorthing : y;
    utm.zone = zone;
    utm.band = band;
}

void geo_from_utm(const UtmPosition& utm, GeoPosition& geo) {
    const char band = (utm.band >= 'a' && utm.band <= 'z') ? static_cast<char>(utm.band - 'a' + 'A') : utm.band;
    // Bands up to 'M', in either case, mean the southern hemisphere, and the false northing is
    // removed before the series.
    const double northing = band <= 'M' ? utm.northing - kSouthernFalseNorthing : utm.northing;
    const double mu = northing * 1.571116057864735e-7;
    const double fp = mu + 0.0025188265843906882 * std::sin(2.0 * mu) + 3.700949035620534e-6 * std::sin(4.0 * mu) +
                      7.447813767503948e-9 * std::sin(6.0 * mu) + 1.703599323859631e-11 * std::sin(8.0 * mu);
    const double s = std::sin(fp), c = std::cos(fp);
    const double t = std::tan(fp);
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double root = std::sqrt(1.0 - kEccentricity2 * s * s);
    const double psi = 1.0 + kSecondEccentricity2Tm * c * c;
    const double psi2 = psi * psi, psi3 = psi2 * psi, psi4 = psi3 * psi;
    // Easting offset from the central meridian, scaled by the inverse of k0 * a and by the
    // curvature root at the footpoint.
    const double x = (utm.easting - kFalseEasting) * root * kInverseScaledSemiMajorAxis;
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x, x6 = x5 * x, x7 = x6 * x, x8 = x7 * x;

    const double lat =
        fp - t * psi *
                 (x2 / 2.0 - x4 / 24.0 * (-4.0 * psi2 + 9.0 * psi * (1.0 - t2) + 12.0 * t2) +
                  x6 / 720.0 *
                      (8.0 * psi4 * (11.0 - 24.0 * t2) - 12.0 * psi3 * (21.0 - 71.0 * t2) +
                       15.0 * psi2 * (15.0 - 98.0 * t2 + 15.0 * t4) + 180.0 * psi * (5.0 * t2 - 3.0 * t4) + 360.0 * t4) -
                  x8 / 40320.0 * (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6));
    // The series gives the longitude difference times the cosine of the footpoint latitude, so it
    // is divided by c.
    const double omega = (x - x3 / 6.0 * (psi + 2.0 * t2) +
                          x5 / 120.0 * (-4.0 * psi3 * (1.0 - 6.0 * t2) + psi2 * (9.0 - 68.0 * t2) + 72.0 * psi * t2 + 24.0 * t4) -
                          x7 / 5040.0 * (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6)) /
                         c;
    geo.latitude = lat;
    geo.longitude = central_meridian(utm.zone) + omega;
}

void tm_project_local(const GeoPosition& geo, double central_longitude, double& x, double& y) {
    tm_forward(geo.latitude, geo.longitude - central_longitude, x, y);
}

}  // namespace zk
