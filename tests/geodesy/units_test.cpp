/*
 * Checks radian-to-semicircle rounding, clamping and NaN handling, and the semicircle conversions
 * to hundredths of an arc-second and thousandths of a minute.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core/geodesy/units.h"

namespace zk {
namespace {

TEST(Units, RoundingHalfAwayFromZeroAndSaturation) {
    // Dividing by kRadiansToSemicircles builds inputs of exactly ±0.5 and 0.49 semicircle, so
    // these lines probe where rounding tips over.
    EXPECT_EQ(radians_to_semicircles(0.5 / kRadiansToSemicircles), 1);
    EXPECT_EQ(radians_to_semicircles(-0.5 / kRadiansToSemicircles), -1);
    EXPECT_EQ(radians_to_semicircles(0.49 / kRadiansToSemicircles), 0);
    EXPECT_EQ(radians_to_semicircles(M_PI / 2), 1073741824);
    // -π maps exactly to INT32_MIN, twice the magnitude of the 2^30 that π/2 gives.
    EXPECT_EQ(radians_to_semicircles(-M_PI), INT32_MIN);
    EXPECT_EQ(radians_to_semicircles(M_PI), INT32_MAX);  // +180 degrees does not wrap to -180
    EXPECT_EQ(radians_to_semicircles(std::nan("")), 0);
    EXPECT_NEAR(semicircles_to_radians(1073741824), M_PI / 2, 1e-15);

    // 180 degrees is 64800000 hundredths of an arc-second and 10800000 thousandths of a minute.
    EXPECT_EQ(semicircles_to_centiseconds(INT32_MIN), -64800000);
    EXPECT_EQ(semicircles_to_milliminutes(INT32_MIN), -10800000);
    EXPECT_EQ(semicircles_to_centiseconds(1073741824), 32400000);
    EXPECT_EQ(semicircles_to_milliminutes(-1073741824), -5400000);
}

}  // namespace
}  // namespace zk
