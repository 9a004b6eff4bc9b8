/*
 * Checks optimiser edge cases: how positions are sampled above the 2000-sample limit, loop courses
 * switched off or halted, the out-and-return and triangle formulas, the FAI leg-share rule, tie
 * breaking in the coarse searches and tracks of 0 to 5 positions. Tracks are built from local
 * metre coordinates with `through` and `local_point`, so distances and sample indexes in the
 * expectations can be worked out by hand. The halt test sets the halt flag before the call to show
 * that triangle search is skipped while the other phases and the completion report still run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "analysis/optimise/course_search.h"
#include "analysis/optimise/distance_workspace.h"
#include "analysis/optimise/optimise.h"
#include "analysis/optimise/triangle_search.h"
#include "tests/optimise/track_shapes.h"

namespace zk {
namespace {

using testing::local_point;
using testing::through;

TEST(Sampling, AllPositionsUpToTheLimitThenExactlyTwoThousand) {
    const std::vector<int32_t> all = choose_samples(2000);
    ASSERT_EQ(all.size(), 2000U);
    EXPECT_EQ(all.back(), 1999);

    // 65924 / 1999 = 32, so for that count steps may be at most 33 positions.
    for (const int32_t count : {2001, 2002, 4000, 65924}) {
        const std::vector<int32_t> chosen = choose_samples(count);
        ASSERT_EQ(chosen.size(), 2000U) << count;
        EXPECT_EQ(chosen.front(), 0) << count;
        for (size_t k = 1; k < chosen.size(); ++k) {
            ASSERT_GT(chosen[k], chosen[k - 1]) << count;
            // Evenly spread: steps differ by at most one position.
            ASSERT_LE(chosen[k] - chosen[k - 1], count / 1999 + 1) << count;
        }
    }
    // 2001 positions: exactly one position left out.
    const std::vector<int32_t> chosen = choose_samples(2001);
    EXPECT_EQ(chosen.back(), 2000);
}

TEST(Optimise, LoopCoursesDisabledLeaveThemZero) {
    const std::vector<TrackPoint> points = through({{0, 0}, {5000, 0}, {2500, 4000}, {0, 50}}, 20);
    struct Case {
        uint32_t gap;
        bool loops;
    };
    // Gap 0 with loops on, and gap 800 with loops off, must both leave every closed course at
    // zero; the track ends 50 m from its start.
    for (const Case c : {Case{0, true}, Case{800, false}}) {
        OptimiseOptions options;
        options.gap_m = c.gap;
        options.loop_courses = c.loops;
        DistanceResults r;
        ASSERT_EQ(optimise_distances(points, r, options), 0);
        EXPECT_GT(r.two_points.total, 4900.0);
        EXPECT_GT(r.five_points.total, r.two_points.total);
        EXPECT_EQ(r.out_and_return, OutAndReturn{});
        EXPECT_EQ(r.flat_triangle, Triangle{});
        EXPECT_EQ(r.fai_triangle, Triangle{});
    }
    // The same track with the default gap does have a triangle.
    DistanceResults r;
    // The default gap closes the 50 m opening, so the same track yields a triangle.
    ASSERT_EQ(optimise_distances(points, r, OptimiseOptions{}), 0);
    EXPECT_GT(r.flat_triangle.distance, 10000.0);
}

TEST(Optimise, OutAndBackGivesTwiceTheOutLegMinusTheGap) {
    const std::vector<TrackPoint> points = through({{0, 0}, {6000, 0}, {0, 120}}, 30);
    DistanceResults r;
    ASSERT_EQ(optimise_distances(points, r, OptimiseOptions{}), 0);
    const OutAndReturn& o = r.out_and_return;
    EXPECT_EQ(o.start, 0);
    // With 30 steps per leg, the corners sit at indexes 0, 30 and 60.
    EXPECT_EQ(o.turn, 30);
    EXPECT_EQ(o.finish, 60);
    EXPECT_NEAR(o.out_leg, 6000.0, 60.0);
    EXPECT_NEAR(o.gap, 120.0, 1.0);
    EXPECT_DOUBLE_EQ(o.distance, 2.0 * o.out_leg - o.gap);
}

// An isosceles triangle whose base is the given share of the perimeter,
// flown from and back to the first corner, positions only at the corners
// unless `per_leg` asks for more.
std::vector<TrackPoint> triangle_with_short_leg(double share, int per_leg = 1) {
    const double perimeter = 30000.0;
    const double base = share * perimeter;
    const double side = (perimeter - base) / 2.0;
    // Height from Pythagoras on half the base: share 0.33 gives base 9900, sides 10050 and height
    // about 8746 m.
    const double height = std::sqrt(side * side - base * base / 4.0);
    // Starts 300 m before the first corner and ends 250 m after it, so the loop closes with a
    // small gap.
    return through({{0, -300}, {0, 0}, {base, 0}, {base / 2.0, height}, {0, 0}, {0, -250}}, per_leg);
}

TEST(Optimise, ShortestLegDecidesFai) {
    struct Case {
        double share;
        bool fai;
    };
    // 0.27 is below the 28% shortest-leg limit; 0.285 and 0.33 reach it.
    for (const Case c : {Case{0.27, false}, Case{0.285, true}, Case{0.33, true}}) {
        DistanceResults r;
        ASSERT_EQ(optimise_distances(triangle_with_short_leg(c.share), r, OptimiseOptions{}), 0);
        EXPECT_NEAR(r.flat_triangle.distance, 30000.0, 300.0) << c.share;
        if (c.fai) {
            // When the best flat triangle qualifies as FAI, it is also the FAI result.
            EXPECT_EQ(r.fai_triangle, r.flat_triangle) << c.share;
        } else {
            EXPECT_EQ(r.fai_triangle.distance, 0.0) << c.share;
            // Only the corners were recorded: no smaller FAI triangle fits.
            EXPECT_EQ(r.fai_triangle, Triangle{}) << c.share;
        }
    }
}

TEST(Optimise, FaiTriangleIsFoundAfterALargerFlatOne) {
    // A large flat triangle first, then a smaller FAI one: the FAI test must
    // not depend on the candidate also being the best flat one.
    const std::vector<TrackPoint> points =
        through({{0, 0}, {20000, 0}, {10000, 1500}, {0, 0}, {6000, 0}, {3000, 5200}, {0, 0}}, 20);
    DistanceResults r;
    ASSERT_EQ(optimise_distances(points, r, OptimiseOptions{}), 0);
    EXPECT_GT(r.flat_triangle.distance, 40000.0);
    const Triangle& fai = r.fai_triangle;
    const double perimeter = fai.legs[0] + fai.legs[1] + fai.legs[2];
    EXPECT_GT(fai.distance, 17500.0);
    for (const double leg : fai.legs) {
        // Every leg must reach 28% of the perimeter.
        EXPECT_GE(leg, 0.28 * perimeter);
    }
}

TEST(Optimise, HaltLeavesTrianglesZeroAndStillCompletes) {
    const std::vector<TrackPoint> points = triangle_with_short_leg(0.33, 20);
    // Halt is set before the call so triangle search is skipped from the start.
    std::atomic<bool> halt{true};
    std::atomic<bool> finished{false};
    std::vector<std::string> texts;
    OptimiseOptions options;
    options.halt = &halt;
    options.finished = &finished;
    options.status = [&texts](const std::string& text) { texts.push_back(text); };
    DistanceResults r;
    ASSERT_EQ(optimise_distances(points, r, options), 0);
    EXPECT_EQ(r.flat_triangle, Triangle{});
    EXPECT_EQ(r.fai_triangle, Triangle{});
    EXPECT_GT(r.out_and_return.distance, 0.0);
    EXPECT_GT(r.three_points.total, 0.0);
    // The finished flag is set even though the run was halted.
    EXPECT_TRUE(finished.load());
    const std::vector<std::string> expected = {
        "Computing distance matrix",
        "Computing greatest distance (2 points)",
        "Computing greatest distance (3 points)",
        "Computing greatest distance (4 points)",
        "Computing greatest distance (5 points)",
        "Computing out-and-return distance",
        "Computing triangle distance",
    };
    // One extra text follows the phase list: the completion line with its elapsed seconds.
    ASSERT_EQ(texts.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end() - 1), expected);
    EXPECT_EQ(texts.back().rfind("Computing completed (", 0), 0U);
    EXPECT_EQ(texts.back().substr(texts.back().size() - 6), " secs)");
}

TEST(CoarseSearch, LaterCandidateWinsTies) {
    // The same triangle A, B, C flown twice: every course has equal
    // candidates, and the last one in scan order must win.
    const TrackPoint a = local_point(0, 0);
    const TrackPoint b = local_point(4000, 0);
    const TrackPoint c = local_point(2000, 3000);
    // Indexes 0 to 6 are A, B, C, A, B, C, A.
    const std::vector<TrackPoint> points = {a, b, c, a, b, c, a};
    DistanceWorkspace ws;
    ASSERT_EQ(ws.build(points), 0);
    ASSERT_EQ(ws.build_gap_tables(), 0);

    const CoarseCourse two = best_two_points(ws);
    EXPECT_EQ(two.samples[0], 4);  // A-B is the longest pair; (3, 4) and (4, 6) come later than (0, 1)
    EXPECT_EQ(two.samples[1], 6);
    const CoarseCourse out = best_out_and_return(ws, 800);
    // Out and return: start at A (3), turn at B (4), finish at A (6).
    EXPECT_EQ(out.samples, (std::array<int32_t, 5>{3, 4, 6, 0, 0}));
    // One and two threads must pick the same triangle, including the tie break.
    for (const int threads : {1, 2}) {
        TriangleSearchOptions options;
        options.threads = threads;
        const TriangleSearchResult hits = search_triangles(ws, options);
        // The last B, C, A run (4, 5, 6) wins; with legs of 4000, 3606 and 3606 m each leg is over
        // 28% of the perimeter, so the FAI hit is the same triangle.
        EXPECT_EQ(hits.flat, (TriangleHit{true, hits.flat.value, 4, 5, 6})) << threads;
        EXPECT_EQ(hits.fai, hits.flat) << threads;
    }
}

TEST(Optimise, TinyTracks) {
    // Positions 1 km apart on a line, 0 to 5 of them; none may fail.
    for (int count = 0; count <= 5; ++count) {
        std::vector<TrackPoint> points;
        for (int i = 0; i < count; ++i) {
            points.push_back(local_point(1000.0 * i, 0, i));
        }
        DistanceResults r;
        ASSERT_EQ(optimise_distances(points, r, OptimiseOptions{}), 0) << count;
        // A two-point course needs at least 2 positions, and a five-point course at least 5.
        EXPECT_EQ(r.two_points.total > 0.0, count >= 2) << count;
        EXPECT_EQ(r.five_points.total > 0.0, count >= 5) << count;
    }
}

}  // namespace
}  // namespace zk
