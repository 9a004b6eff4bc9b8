/*
 * Checks compute_flight_stats on straight, evenly timed tracks made by line, covering the figures
 * that need a minimum span, altitude rounding and skipping, the climb cap and zero-length flights.
 * The dialog formatters are then checked on those results. StatisticsRun is tested last: start
 * gives plain figures at once, then runs the optimisation and, when rules are passed, the contest
 * scoring on its own. The tests poll finished and contest_finished with short sleeps and use close
 * to halt a run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "analysis/stats/flight_stats.h"
#include "core/model/rates.h"
#include "analysis/stats/statistics_run.h"

namespace zk {
namespace {

// Due north, about 13 m per position.
std::vector<TrackPoint> line(int count, uint32_t seconds_apart, int32_t climb_dm_per_step = 0) {
    // Altitudes are in decimetres: 10000 is 1000 m, and a step of 10 adds 1 m.
    std::vector<TrackPoint> out;
    for (int i = 0; i < count; ++i) {
        TrackPoint p;
        p.time = 700000000U + static_cast<uint32_t>(i) * seconds_apart;
        p.latitude = 550000000 + i * 1193 * 10;
        p.longitude = 100000000;
        p.gps_altitude = 10000 + i * climb_dm_per_step;
        out.push_back(p);
    }
    return out;
}

TEST(FlightStats, ShortTracksLeaveWindowFiguresZero) {
    struct Case {
        int count;
        uint32_t apart;
        bool top;
        bool mean;
    };
    // Spans of 9 s, 30 s and 80 s.
    for (const Case c : {Case{10, 1, false, false}, Case{11, 3, true, false}, Case{41, 2, true, true}}) {
        FlightStats s;
        s.positions = line(c.count, c.apart, 30);
        compute_flight_stats(s);
        EXPECT_EQ(s.top_speed > 0.0, c.top) << c.count;
        EXPECT_EQ(s.best_mean_speed > 0.0, c.mean) << c.count;
        EXPECT_EQ(s.highest_climb > 0.0, c.mean) << c.count;
        EXPECT_EQ(s.lowest_climb, 0.0) << c.count;
        EXPECT_GT(s.total_distance, 0.0);
        // The average is total distance over duration, scaled by 3.6.
        EXPECT_EQ(s.duration, (c.count - 1) * c.apart);
        EXPECT_NEAR(s.average_speed, s.total_distance / s.duration * 3.6, 1e-9);
    }
}

TEST(FlightStats, AltitudesRoundHalfUpTowardZero) {
    struct Case {
        int32_t low_dm, high_dm;
        int32_t low_m, high_m;
    };
    // The expected metres match adding 5 dm and dividing by 10 with truncation. For example -16
    // gives -11/10 = -1, 15 gives 20/10 = 2, and 25 gives 3.
    for (const Case c : {Case{-15, 14, -1, 1}, Case{-16, 15, -1, 2}, Case{-26, 25, -2, 3}, Case{5, 6, 1, 1}}) {
        FlightStats s;
        s.positions = line(3, 1);
        s.positions[0].gps_altitude = c.high_dm;
        s.positions[1].gps_altitude = c.low_dm;
        s.positions[2].gps_altitude = c.low_dm;
        compute_flight_stats(s);
        EXPECT_EQ(s.minimum_altitude, c.low_m) << c.low_dm;
        EXPECT_EQ(s.maximum_altitude, c.high_m) << c.high_dm;
    }
}

// A position without a height (an invalid IGC fix with altitude 0) is no
// "Min. height 0 m"; with no height anywhere both figures are 0.
TEST(FlightStats, PositionsWithoutAHeightAreLeftOut) {
    FlightStats s;
    s.positions = line(5, 1, 10);  // 1000 to 1004 m
    // A zero altitude flagged as missing is skipped, so the minimum stays 1000 rather than 0.
    s.positions[1].gps_altitude = 0;
    s.positions[1].flags |= kAltitudeMissing;
    compute_flight_stats(s);
    EXPECT_EQ(s.minimum_altitude, 1000);
    EXPECT_EQ(s.maximum_altitude, 1004);
    for (TrackPoint& p : s.positions) p.flags |= kAltitudeMissing;
    compute_flight_stats(s);
    EXPECT_EQ(s.minimum_altitude, 0);
    EXPECT_EQ(s.maximum_altitude, 0);
}

TEST(FlightStats, ClimbIsLimitedAndEqualTimesGiveNoAverage) {
    FlightStats s;
    // A 200 km rise each second must be capped at 9999.
    s.positions = line(70, 1, 2000000);
    compute_flight_stats(s);
    EXPECT_EQ(s.highest_climb, 9999.0);

    FlightStats still;
    // Zero seconds apart gives a duration of 0 and an average of 0, with no division by zero.
    still.positions = line(5, 0);
    compute_flight_stats(still);
    EXPECT_EQ(still.duration, 0U);
    EXPECT_EQ(still.average_speed, 0.0);
}

TEST(FlightStats, DialogFields) {
    FlightStats s;
    s.positions = line(400, 10, 3);
    s.positions[0].time = 631238400U + 3600 * 10 + 5;  // 2010-01-01 10:00:05
    compute_flight_stats(s);
    const StatisticsFields f = format_statistics_fields(s);
    EXPECT_EQ(f.date, "2010-01-01");
    EXPECT_EQ(f.start, "10:00:05");
    // The highest point is 10000 + 399 * 3 = 11197 dm, and 11202 / 10 gives 1120 m.
    EXPECT_EQ(f.maximum_height, "1120 m");
    EXPECT_EQ(f.minimum_height, "1000 m");
    EXPECT_EQ(f.total_distance.substr(f.total_distance.size() - 3), " km");
    s.duration = 3600 * 26 + 61;
    // Hours are not wrapped at 24: 26 h 1 min 1 s is shown as 26.
    EXPECT_EQ(format_statistics_fields(s).duration, "26 : 01 : 01");

    DistanceResults r;
    r.two_points.total = 12345.0;
    r.fai_triangle.distance = 5;
    const std::vector<std::string> results = format_optimisation_fields(r);
    ASSERT_EQ(results.size(), 7U);
    // 12345 shows as 12.35, two decimals in thousands. An unset result shows 0.00, and 5 shows as
    // 0.01.
    EXPECT_EQ(results[0], "12.35");
    EXPECT_EQ(results[1], "0.00");
    EXPECT_EQ(results[6], "0.01");
}

TEST(StatisticsRun, FinishesWithResultsAndHaltsOnClose) {
    StatisticsRun run;
    std::vector<std::string> texts;
    // The first callback receives progress texts. Plain figures such as total_distance are ready
    // as soon as start returns. The polling loop waits at most 2000 * 5 ms = 10 s.
    run.start(line(300, 2), 800, true, {[&texts](const std::string& t) { texts.push_back(t); }, nullptr});
    EXPECT_GT(run.stats().total_distance, 0.0);
    for (int i = 0; i < 2000 && !run.finished(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(run.finished());
    EXPECT_FALSE(run.halt());
    // On a straight track the best two-point distance runs from end to end, so it matches the
    // total within 1 m.
    EXPECT_NEAR(run.stats().optimisation.two_points.total, run.stats().total_distance, 1.0);
    EXPECT_EQ(texts.back().rfind("Computing completed", 0), 0U);

    EXPECT_TRUE(run.contest_finished());  // no scores asked for
    EXPECT_TRUE(run.contest().courses.empty());

    StatisticsRun halted;
    halted.start(line(300, 2), 800, true, {});
    // close on a run still working must leave it finished.
    halted.close();
    EXPECT_TRUE(halted.finished());
}

TEST(StatisticsRun, ScoresAfterTheCoursesWhenAsked) {
    const std::vector<TrackPoint> points = line(300, 2);
    StatisticsRun run;
    run.start(points, 800, true, {}, ContestRules::Ffvl);
    for (int i = 0; i < 2000 && !run.contest_finished(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(run.contest_finished());
    EXPECT_TRUE(run.finished());
    const ContestScores direct = score_flight(points, ContestRules::Ffvl);
    // Scores computed inside the run must read the same as score_flight on the same points.
    EXPECT_EQ(contest_scores_text(run.contest()), contest_scores_text(direct));
    EXPECT_TRUE(run.contest().complete);

    // A halt during the optimisation leaves the scores marked incomplete, not missing.
    StatisticsRun halted;
    // A 3000-point track is closed at once, while the optimisation is still running, yet all five
    // courses are expected.
    halted.start(line(3000, 2), 800, true, {}, ContestRules::XContest);
    halted.close();
    EXPECT_TRUE(halted.contest_finished());
    EXPECT_EQ(halted.contest().courses.size(), 5U);
}

}  // namespace
}  // namespace zk
