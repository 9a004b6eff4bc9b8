#include <gtest/gtest.h>

#include <vector>

#include "core/geodesy/distance.h"
#include "core/model/rates.h"
#include "core/model/window_walk.h"

namespace zk {
namespace {

// About 0.0001 degree of latitude per step unit, north along a meridian.
TrackPoint at(uint32_t t, int north_steps, int32_t alt_dm = 0, int32_t flags = 0) {
    TrackPoint p;
    p.flags = flags;
    p.time = 1000 + t;
    p.latitude = 550000000 + north_steps * 1193;
    p.longitude = 100000000;
    p.gps_altitude = alt_dm;
    return p;
}

double metres(const TrackPoint& a, const TrackPoint& b) {
    double d = 0.0;
    EXPECT_EQ(geo_distance(semicircles_to_radians(a.latitude, a.longitude),
                           semicircles_to_radians(b.latitude, b.longitude), d), 0);
    return d;
}

TEST(MeanRates, StepCrossingTheWindowContributesItsShare) {
    // Steps of 15 s, 15 s, 15 s, then one of 30 s that crosses 60 s after 45 s.
    const std::vector<TrackPoint> pts = {at(0, 0, 0), at(30, 10, 300), at(45, 20, 400), at(60, 30, 500),
                                         at(75, 40, 600)};
    double speed = 0.0;
    double climb = 0.0;
    mean_rates_60s(pts, 4, speed, climb);
    const double d = metres(pts[4], pts[3]) + metres(pts[3], pts[2]) + metres(pts[2], pts[1]) +
                     0.5 * metres(pts[1], pts[0]);
    EXPECT_NEAR(speed, d * 0.06, 1e-9);
    // 300 dm from the full steps, half of the 300 dm of the crossing step.
    EXPECT_NEAR(climb, 450 * 0.001666667, 1e-9);

    double window_speed = 0.0;
    mean_speed_window(pts, 4, window_speed, 60);
    EXPECT_NEAR(window_speed, d * 3.6 / 60, 1e-9);
}

TEST(MeanRates, ClimbUnitsAreDecimetresPerMinute) {
    const std::vector<TrackPoint> pts = {at(0, 0, 1000), at(60, 0, 1020)};
    double speed = 1.0;
    double climb = 0.0;
    mean_rates_60s(pts, 1, speed, climb);
    EXPECT_NEAR(climb, 0.0333, 1e-4);
    EXPECT_DOUBLE_EQ(speed, 0.0);
}

TEST(MeanRates, EqualTimesAreSkippedAndShortWalksStillDivideByTheWindow) {
    // The duplicate at t=20 adds nothing; the walk runs out at the first position
    // after 20 s, yet the result is per 60 s.
    const std::vector<TrackPoint> pts = {at(0, 0, 0), at(20, 5, 100), at(20, 50, 900), at(20, 10, 200)};
    double speed = 0.0;
    double climb = 0.0;
    mean_rates_60s(pts, 3, speed, climb);
    EXPECT_NEAR(speed, metres(pts[3], pts[0]) * 0.06, 1e-9);
    EXPECT_NEAR(climb, 200 * 0.001666667, 1e-9);
}

TEST(MeanRates, SegmentStartsBoundTheWalk) {
    const std::vector<TrackPoint> pts = {at(0, 0, 0), at(10, 10, 50, kSegmentStart), at(20, 20, 80),
                                         at(30, 30, 90, kSegmentStart)};
    struct Case {
        int index;
        double expected_speed;
        double expected_climb;
    };
    const Case cases[] = {
        {0, 0.0, 0.0},                                                   // first position
        {3, 0.0, 0.0},                                                   // a segment start itself
        {2, metres(pts[2], pts[1]) * 0.06, 30 * 0.001666667},            // stops after reaching the start
        {1, 0.0, 0.0},                                                   // segment start at index 1
    };
    for (const Case& c : cases) {
        double speed = -1.0;
        double climb = -1.0;
        mean_rates_60s(pts, c.index, speed, climb);
        EXPECT_NEAR(speed, c.expected_speed, 1e-9) << c.index;
        EXPECT_NEAR(climb, c.expected_climb, 1e-9) << c.index;
    }
}

TEST(MeanSpeedWindow, TenSecondWindowInterpolates) {
    const std::vector<TrackPoint> pts = {at(0, 0), at(4, 10), at(8, 20), at(12, 30)};
    double speed = 0.0;
    mean_speed_window(pts, 3, speed, 10);
    const double d = metres(pts[3], pts[2]) + metres(pts[2], pts[1]) + 0.5 * metres(pts[1], pts[0]);
    EXPECT_NEAR(speed, d * 3.6 / 10, 1e-9);
}

TEST(MeanRates, CachedStepsGiveTheSameSumsBitForBit) {
    // Duplicate times make the walk measure across the skipped fixes (2 to 0,
    // 6 to 4): the cache must hold those steps, not the ones to the neighbours.
    const std::vector<TrackPoint> pts = {at(0, 0, 0),   at(3, 4, 20),  at(3, 90, 900), at(6, 9, 40),
                                         at(13, 15, 70), at(20, 22, 60), at(20, 70, 10),
                                         at(27, 30, 90, kSegmentStart), at(31, 41, 95), at(95, 80, 200)};
    const std::vector<double> steps = back_step_metres(pts);
    ASSERT_EQ(steps.size(), pts.size());
    for (int index = 0; index < static_cast<int>(pts.size()); ++index) {
        for (const double window : {4.0, 10.0, 60.0}) {
            const WindowWalk plain = walk_back(pts, index, window);
            const WindowWalk cached = walk_back(pts, index, window, steps);
            EXPECT_EQ(cached.distance_m, plain.distance_m) << index << " " << window;
            EXPECT_EQ(cached.climb_dm, plain.climb_dm) << index << " " << window;
            EXPECT_EQ(cached.elapsed_s, plain.elapsed_s) << index << " " << window;
        }
    }
    // From 3 the walk takes 3 to 2, skips 1 (same time as 2) and measures 2 to 0 directly.
    EXPECT_EQ(walk_back(pts, 3, 60.0, steps).distance_m, metres(pts[3], pts[2]) + metres(pts[2], pts[0]));
    EXPECT_EQ(steps[2], metres(pts[2], pts[0]));
    EXPECT_EQ(steps[6], metres(pts[6], pts[4]));
}

}  // namespace
}  // namespace zk
