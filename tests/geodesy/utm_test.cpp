/*
 * Compares utm_from_geo and geo_from_utm with GeographicLib's UTMUPS in all sixty zones. It also
 * checks band letters and zone exceptions, the southern false northing and how the band picks the
 * hemisphere. Finally it checks that tm_project_local equals UTM without its false origin.
 */
#include <gtest/gtest.h>

#include <GeographicLib/UTMUPS.hpp>
#include <cmath>

#include "core/geodesy/utm.h"

namespace zk {
namespace {

constexpr double kDeg = kDegreesToRadians;

// Metres between two nearby radian positions (local flat approximation).
double ground_metres(const GeoPosition& a, const GeoPosition& b) {
    // 6.37e6 metres per radian turns latitude differences into ground distance; the longitude
    // difference is first shrunk by the cosine of latitude.
    const double north = (a.latitude - b.latitude) * 6.37e6;
    const double east = (a.longitude - b.longitude) * std::cos(a.latitude) * 6.37e6;
    return std::hypot(north, east);
}

TEST(Utm, ForwardAndInverseWithinAMillimetreInEveryZone) {
    const double latitudes[] = {-79.5, -45.0, -0.001, 0.0, 0.5, 30.0, 52.3, 71.9, 83.5};
    const double offsets[] = {-2.99, -1.3, 0.0, 0.7, 2.99};
    for (int zone = 1; zone <= 60; ++zone) {
        // Central meridian in degrees: zone 1 gives (2 - 61) × 3 = -177, zone 31 gives 3 and zone
        // 60 gives 177; offsets up to ±2.99 stay inside the 6° zone.
        const double central = (2.0 * zone - 61.0) * 3.0;
        for (const double lat : latitudes) {
            for (const double offset : offsets) {
                const double lon = central + offset;
                int ref_zone = 0;
                bool northp = false;
                double x = 0, y = 0;
                // The last argument forces GeographicLib to use this zone, so the reference holds
                // even where the standard rule would pick another.
                GeographicLib::UTMUPS::Forward(lat, lon, ref_zone, northp, x, y, zone);

                UtmPosition utm;
                // A zone set before the call must survive it, as the ASSERT below requires,
                // including at 83.5° where band X would otherwise move some zones.
                utm.zone = zone;
                const GeoPosition geo{lat * kDeg, lon * kDeg};
                utm_from_geo(geo, utm);
                ASSERT_EQ(utm.zone, zone);
                EXPECT_NEAR(utm.easting, x, 0.001) << zone << " " << lat << " " << lon;
                EXPECT_NEAR(utm.northing, y, 0.001) << zone << " " << lat << " " << lon;

                // Inverse from the reference grid position.
                UtmPosition grid{x, y, zone, utm.band};
                GeoPosition back;
                geo_from_utm(grid, back);
                EXPECT_LT(ground_metres(back, geo), 0.001) << zone << " " << lat << " " << lon;
            }
        }
    }
}

TEST(Utm, BandsAndZoneExceptions) {
    struct Case {
        double lat, lon;
        int zone;
        char band;
    };
    // Cases cover the band V widening of zone 32 and the band X zones 31, 33, 35 and 37, band
    // edges at the equator, -80° and 84°, and both ends of the antimeridian.
    const Case cases[] = {
        {60.0, 5.0, 32, 'V'},   {75.0, 10.0, 33, 'X'}, {75.0, 45.0, 38, 'X'}, {75.0, 8.99, 31, 'X'},
        {75.0, 21.0, 35, 'X'},  {75.0, 33.0, 37, 'X'}, {60.0, 2.9, 31, 'V'},  {60.0, 12.001, 33, 'V'},
        {0.0, 9.0, 32, 'N'},    {-0.0001, 9.0, 32, 'M'}, {-80.0, 0.5, 31, 'C'}, {-80.01, 0.5, 31, 'B'},
        {72.0, 0.5, 31, 'X'},   {84.0, 0.5, 31, 'Y'},  {8.0, -179.99, 1, 'P'}, {-8.01, 179.99, 60, 'L'},
        {47.0, 8.0, 32, 'T'},   {-33.9, 18.4, 34, 'H'},
    };
    for (const auto& c : cases) {
        UtmPosition utm;
        utm_from_geo({c.lat * kDeg, c.lon * kDeg}, utm);
        EXPECT_EQ(utm.zone, c.zone) << c.lat << " " << c.lon;
        EXPECT_EQ(utm.band, c.band) << c.lat << " " << c.lon;
    }
}

TEST(Utm, FalseNorthingOnlySouthOfTheEquatorAndBandSelectsHemisphere) {
    UtmPosition on_equator, south;
    utm_from_geo({0.0, 9.0 * kDeg}, on_equator);
    utm_from_geo({-1e-7, 9.0 * kDeg}, south);
    EXPECT_NEAR(on_equator.northing, 0.0, 1e-6);
    EXPECT_NEAR(south.northing, 10000000.0 - 0.6375585, 0.01);

    GeoPosition back;
    geo_from_utm(south, back);
    EXPECT_NEAR(back.latitude, -1e-7, 1e-12);
    // A lower-case band letter below N still means south.
    UtmPosition lower = south;
    lower.band = 'm';
    geo_from_utm(lower, back);
    EXPECT_NEAR(back.latitude, -1e-7, 1e-12);
}

TEST(TmProjectLocal, MatchesUtmWithoutFalseOrigin) {
    const GeoPosition geo{-46.2 * kDeg, 169.4 * kDeg};
    UtmPosition utm;
    utm_from_geo(geo, utm);
    double x = 0, y = 0;
    // Zone 59 at -46.2°: the local projection drops the 500000 m false easting and, being south,
    // the 10000000 m false northing.
    tm_project_local(geo, (2.0 * utm.zone - 61.0) * 3.0 * kDeg, x, y);
    EXPECT_NEAR(x, utm.easting - 500000.0, 1e-6);
    EXPECT_NEAR(y, utm.northing - 10000000.0, 1e-6);
    tm_project_local({0.0, 0.3}, 0.3, x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

}  // namespace
}  // namespace zk
