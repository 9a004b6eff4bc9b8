/*
 * Checks geo_distance, which takes positions in radians and writes metres, against GeographicLib's
 * WGS84 inverse solution within half a millimetre. Further tests cover its edge cases: nearly
 * equal positions giving exactly zero, points on the same meridian, points on the equator, and a
 * near-antipodal pair that fails and leaves the output as it was. fai_sphere_distance is checked
 * against great-circle arcs on a sphere of radius 6371000 m.
 */
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <cmath>

#include "core/geodesy/distance.h"

namespace zk {
namespace {

constexpr double kDeg = kDegreesToRadians;

struct Pair {
    const char* what;
    double lat1, lon1, lat2, lon2;  // degrees
};

// GeographicLib takes degrees, so the pair goes in unconverted.
double reference_metres(const Pair& p) {
    double s12 = 0.0;
    GeographicLib::Geodesic::WGS84().Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12);
    return s12;
}

TEST(GeoDistance, AgreesWithGeographicLibWithinHalfAMillimetre) {
    const Pair pairs[] = {
        {"a few metres", 47.0, 8.0, 47.00003, 8.00004},
        {"a thermal turn", 46.51234, 7.6543, 46.51578, 7.6601},
        {"100 km", 46.0, 7.0, 46.9, 7.0},
        {"100 km diagonal", -33.9, 18.4, -33.3, 19.2},
        {"1000 km", 48.0, 2.0, 41.0, 12.0},
        {"same meridian north-south", 10.0, 45.0, 50.0, 45.0},
        {"same meridian south-north", -5.0, -70.0, 5.0, -70.0},
        {"across the equator", -2.5, 30.0, 3.1, 31.7},
        {"across 180 degrees", 65.0, 179.5, 65.2, -179.4},
        {"across 180 degrees south", -40.0, -179.9, -41.0, 179.8},
        {"along a parallel", 60.0, 10.0, 60.0, 11.0},
        {"westwards", 47.0, 12.0, 46.0, 8.0},
        {"long", 40.0, -74.0, 51.5, 0.0},
    };
    for (const auto& p : pairs) {
        double d = -1.0;
        ASSERT_EQ(geo_distance({p.lat1 * kDeg, p.lon1 * kDeg}, {p.lat2 * kDeg, p.lon2 * kDeg}, d), 0) << p.what;
        // The degree literal differs from pi/180 by 1e-15 relative: far below a millimetre.
        EXPECT_NEAR(d, reference_metres(p), 0.0005) << p.what;
    }
}

TEST(GeoDistance, NearlyEqualPositionsAreZeroAndSameMeridianConverges) {
    double d = -1.0;
    // Offsets of 1.4e-9 and 0.9e-9 rad fall inside the zero rule, so the result is exactly 0, not
    // merely small.
    ASSERT_EQ(geo_distance({0.8, 0.1}, {0.8 + 1.4e-9, 0.1 - 0.9e-9}, d), 0);
    EXPECT_EQ(d, 0.0);
    // Just outside the zero rule in latitude: a real (tiny) distance.
    ASSERT_EQ(geo_distance({0.8, 0.1}, {0.8 + 1.6e-9, 0.1}, d), 0);
    // 1.6e-9 rad times an Earth radius of about 6.4e6 m is roughly 0.01 m, inside both bounds.
    EXPECT_GT(d, 0.005);
    EXPECT_LT(d, 0.02);
    // Exactly the same meridian, both directions.
    ASSERT_EQ(geo_distance({0.1, 0.2}, {0.2, 0.2}, d), 0);
    // Dividing radians by kDeg gives the degrees GeographicLib expects.
    EXPECT_NEAR(d, reference_metres({"", 0.1 / kDeg, 0.2 / kDeg, 0.2 / kDeg, 0.2 / kDeg}), 0.0005);
    ASSERT_EQ(geo_distance({0.2, 0.2}, {0.1, 0.2}, d), 0);
    EXPECT_NEAR(d, reference_metres({"", 0.2 / kDeg, 0.2 / kDeg, 0.1 / kDeg, 0.2 / kDeg}), 0.0005);
}

TEST(GeoDistance, EquatorIsFiniteAndNearAntipodesFailWithoutWriting) {
    double d = -1.0;
    ASSERT_EQ(geo_distance({0.0, 0.1}, {0.0, 0.3}, d), 0);
    EXPECT_TRUE(std::isfinite(d));
    // The equator case uses a looser 1 mm bound.
    EXPECT_NEAR(d, reference_metres({"", 0.0, 0.1 / kDeg, 0.0, 0.3 / kDeg}), 0.001);

    // Vincenty's iteration does not converge close to the antipode.
    d = 12345.0;
    const int r = geo_distance({0.0, 0.0}, {0.5 * kDeg, 179.7 * kDeg}, d);
    EXPECT_EQ(r, -1);
    // The failed call did not write d.
    EXPECT_EQ(d, 12345.0);
}

TEST(FaiSphereDistance, GreatCircleOnTheFaiSphere) {
    // Identical points give exactly 0, not a rounding residue.
    EXPECT_EQ(fai_sphere_distance({0.5, 0.5}, {0.5, 0.5}), 0.0);
    // One degree along the equator.
    EXPECT_NEAR(fai_sphere_distance({0.0, 0.0}, {0.0, kDeg}), 6371000.0 * kDeg, 1e-6);
    // A quarter meridian.
    EXPECT_NEAR(fai_sphere_distance({0.0, 1.0}, {M_PI / 2, 1.0}), 6371000.0 * M_PI / 2, 1e-3);
}

}  // namespace
}  // namespace zk
