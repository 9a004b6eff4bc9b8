/*
 * Checks build_view, which turns track positions into a per-second vario or glide series, or into
 * polar points, along with its refusal messages and the small parsing and formatting helpers used
 * around it. Each test builds positions with at(), which adds 1000 s to the time and moves north
 * in fixed steps, then reads values, extremes and error text from the returned ViewData.
 */
#include <gtest/gtest.h>

#include <vector>

#include "analysis/stats/flight_views.h"

namespace zk {
namespace {

// `north` in steps of 0.001 degree of latitude (about 111.2 m).
TrackPoint at(uint32_t t, int32_t pressure_m, int north = 0) {
    TrackPoint p;
    p.time = 1000 + t;
    // Each north step is 11930 semicircle units. At 2^31 units per 180 degrees, that is about
    // 0.001 degree of latitude.
    p.latitude = 550000000 + north * 11930;
    p.longitude = 100000000;
    p.pressure_altitude = pressure_m;
    p.gps_altitude = 99990;
    return p;
}

TEST(FlightViews, VarioResamplesEverySecond) {
    // 0 m at 0 s, 100 m at 50 s, 100 m at 100 s.
    const std::vector<TrackPoint> pts = {at(0, 0), at(50, 100), at(100, 100)};
    const ViewData v = build_view(pts, ViewKind::kVario, ViewIntervals{});
    ASSERT_EQ(v.error, "");
    ASSERT_EQ(v.series.values.size(), 101U);
    // Seconds before the first full 20 s climb interval stay 0. At 20 s the interpolated altitude
    // has risen 40 m (100 m over 50 s), so the value is 40 / 20 = 2 m/s.
    EXPECT_EQ(v.series.values[19], 0.0);
    EXPECT_NEAR(v.series.values[20], 2.0, 1e-12);
    EXPECT_NEAR(v.series.values[60], 1.0, 1e-12);  // 50..60 flat, 40..50 climbing
    EXPECT_NEAR(v.series.maximum, 2.0, 1e-12);
    // Every second from 20 to 50 ties at 2 m/s, so only the range of the reported second is fixed.
    EXPECT_GE(v.series.maximum_second, 20);
    EXPECT_LE(v.series.maximum_second, 50);
    EXPECT_EQ(v.series.minimum, 0.0);
    EXPECT_EQ(v.series.minimum_second, 0);
}

TEST(FlightViews, FlatVarioIsWidened) {
    const std::vector<TrackPoint> pts = {at(0, 0), at(50, 0)};
    const ViewData v = build_view(pts, ViewKind::kVario, ViewIntervals{});
    // An all-zero series has equal extremes, and build_view spreads them to plus and minus 0.05.
    EXPECT_NEAR(v.series.maximum, 0.05, 1e-12);
    EXPECT_NEAR(v.series.minimum, -0.05, 1e-12);
}

TEST(FlightViews, GlideIsClimbOverDistanceAndGpsAltitudeIsTheFallback) {
    std::vector<TrackPoint> pts = {at(0, 0, 0), at(40, 0, 40)};
    // Both pressure altitudes are zero, so the glide values must come from these GPS altitudes,
    // which are in decimetres.
    pts[0].gps_altitude = 20000;  // 2000 m
    pts[1].gps_altitude = 16000;  // 1600 m after about 40 x 111.2 m
    const ViewData v = build_view(pts, ViewKind::kGlide, ViewIntervals{});
    ASSERT_EQ(v.error, "");
    // At 30 s the 20 s window runs from 10 to 30 s: a 200 m drop over 20 steps of 111.2 m, which
    // equals -400 / (40 x 111.2).
    EXPECT_NEAR(v.series.values[30], -400.0 / (40 * 111.2), 0.002);
    EXPECT_EQ(v.series.values[19], 0.0);
}

TEST(FlightViews, Refusals) {
    struct Case {
        std::vector<TrackPoint> pts;
        ViewKind kind;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{at(0, 0)}, ViewKind::kVario, "Less than 2 positions selected"},
        {{at(0, 0), at(20, 5)}, ViewKind::kVario, "Flight time less than the climb rate interval (20 s)"},
        {{at(0, 0), at(20, 5)}, ViewKind::kGlide, "Flight time less than the glide rate interval (20 s)"},
        {{at(0, 0), at(10, 5), at(10, 6), at(30, 7)}, ViewKind::kVario, "Time error"},
        {{at(0, 0), at(30, 5), at(20, 6), at(40, 7)}, ViewKind::kVario, "Time error"},
        {{at(0, 0)}, ViewKind::kPolar, "Less than 2 positions selected"},
    };
    for (const Case& c : cases) {
        // With the default intervals, a 20 s flight is refused for both vario and glide. A
        // repeated or decreasing time gives "Time error".
        EXPECT_EQ(build_view(c.pts, c.kind, ViewIntervals{}).error, c.error) << c.error;
    }
    ViewIntervals wide;
    // Three positions with a polar interval of 3 are refused, so the count must exceed the
    // interval.
    wide.polar_points = 3;
    EXPECT_EQ(build_view(std::vector<TrackPoint>{at(0, 0), at(1, 0), at(2, 0)}, ViewKind::kPolar, wide).error,
              "Position count less than the polar interval (3)");
}

TEST(FlightViews, PolarPairsPositionsIntervalApart) {
    const std::vector<TrackPoint> pts = {at(0, 100, 0), at(10, 90, 10), at(20, 85, 20)};
    ViewIntervals intervals;
    intervals.polar_points = 2;
    const ViewData v = build_view(pts, ViewKind::kPolar, intervals);
    // With an interval of 2, only positions 0 and 2 pair up. Climb is (85 - 100) / 20 s = -0.75
    // m/s, and speed is 20 x 111.2 m / 20 s x 3.6, about 400 km/h.
    ASSERT_EQ(v.polar.size(), 1U);
    EXPECT_NEAR(v.polar[0].climb_ms, -15.0 / 20, 1e-12);
    EXPECT_NEAR(v.polar[0].speed_kmh, 20 * 111.2 / 20 * 3.6, 2.0);
}

TEST(FlightViews, IntervalsAndColumns) {
    EXPECT_EQ(parse_view_interval("25"), 25);
    for (const char* bad : {"", "0", "-3", "2.5", "x"}) {
        // Only whole positive numbers are accepted. Empty, zero, negative, fractional and
        // non-numeric text all give -1.
        EXPECT_EQ(parse_view_interval(bad), -1) << bad;
    }
    EXPECT_EQ(column_values({1, 5, 2, 3, 9, 4}, 3), (std::vector<double>{5, 3, 9}));
    // Fewer values than the column count come back unchanged.
    EXPECT_EQ(column_values({1, 2}, 3), (std::vector<double>{1, 2}));
    // The time is shown as hours, minutes and seconds of the raw value: 4662 s is 01:17:42.
    EXPECT_EQ(format_extreme(1000 + 3600 + 62, 1.5, true), "01:17:42:  1.50 (max)");
    EXPECT_EQ(format_polar_cursor(35.25, -1.2), "35.25 Km/h,  -1.20 m/s");
}

}  // namespace
}  // namespace zk
