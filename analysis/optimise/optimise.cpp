/*
 * Runs the whole distance optimisation of a track. optimise_distances builds the workspace and
 * fills the gap tables on a second thread while the four free courses are searched. When loop
 * courses are on, it then searches the out-and-return and both triangles. Each coarse result is
 * mapped from sample indices to track positions, refined by refine_course with a course-specific
 * measure, and measured again with leg_distance into the result structs. The caller's results are
 * written once, at the end, and only when every stage succeeded.
 */
#include "analysis/optimise/optimise.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "analysis/optimise/course_search.h"
#include "analysis/optimise/distance_workspace.h"
#include "analysis/optimise/fine_stage.h"
#include "analysis/optimise/triangle_search.h"

namespace zk {

namespace {

using Combination = std::array<int32_t, 5>;

// Entries past count stay 0.
Combination to_positions(const DistanceWorkspace& ws, const std::array<int32_t, 5>& samples, int count) {
    Combination out{};
    for (int q = 0; q < count; ++q) {
        out[q] = ws.position_of(samples[q]);
    }
    return out;
}

FreeCourse free_course(std::span<const TrackPoint> points, const DistanceWorkspace& ws, const CoarseCourse& coarse,
                       int count) {
    FreeCourse course;
    // A course that was not found stays all zero.
    if (!coarse.found) {
        return course;
    }
    Combination best{};
    double best_value = 0.0;
    refine_course(points, to_positions(ws, coarse.samples, count), count,
                  [count](const Combination& c, LegMeter& meter) {
                      double sum = 0.0;
                      for (int q = 0; q + 1 < count; ++q) {
                          sum += meter(c[q], c[q + 1]);
                      }
                      // The sum of legs is the only score. The legs are measured again below, as
                      // refine_course hands back only the best total.
                      return FineValue{true, sum};
                  },
                  best, best_value);
    for (int q = 0; q < count; ++q) {
        course.points[q] = best[q];
    }
    for (int q = 0; q + 1 < count; ++q) {
        course.legs[q] = leg_distance(points, best[q], best[q + 1]);
        course.total += course.legs[q];
    }
    return course;
}

OutAndReturn out_and_return(std::span<const TrackPoint> points, const DistanceWorkspace& ws,
                            const CoarseCourse& coarse, uint32_t gap_m) {
    OutAndReturn result;
    if (!coarse.found) {
        return result;
    }
    // The coarse course, mapped to positions, is kept unless refinement finds a value above 0.
    Combination chosen = to_positions(ws, coarse.samples, 3);
    Combination best{};
    double best_value = 0.0;
    const double gap_limit = gap_m;
    const bool refined = refine_course(points, chosen, 3,
                                       [gap_limit](const Combination& c, LegMeter& meter) {
                                           const double out = meter(c[0], c[1]);
                                           const double gap = meter(c[0], c[2]);
                                           // Here the gap may equal the limit, while the coarse
                                           // search required it to be strictly below.
                                           return FineValue{gap_limit >= gap, 2.0 * out - gap};
                                       },
                                       best, best_value);
    if (refined && best_value > 0.0) {
        chosen = best;
    }
    result.start = chosen[0];
    result.turn = chosen[1];
    result.finish = chosen[2];
    result.out_leg = leg_distance(points, chosen[0], chosen[1]);
    result.gap = leg_distance(points, chosen[0], chosen[2]);
    // E.g. an out leg of 12000 m and a gap of 150 m give a distance of 23850 m.
    result.distance = 2.0 * result.out_leg - result.gap;
    return result;
}

Triangle triangle(std::span<const TrackPoint> points, const DistanceWorkspace& ws, const TriangleHit& hit,
                  uint32_t gap_m, bool fai) {
    Triangle result;
    // A triangle that was not found, or that has a negative coarse value, stays all zero.
    if (!hit.found || hit.value < 0) {
        return result;
    }
    // The gap tables hold only the smallest gap. gap_pair recovers its start sample, at or before
    // k, and its finish sample, at or after l, packed as start * 65536 + finish.
    const int32_t pair = ws.gap_pair(hit.k, hit.l);
    const std::array<int32_t, 5> samples = {pair / 65536, hit.k, hit.m, hit.l, pair % 65536};
    Combination chosen = to_positions(ws, samples, 5);
    Combination best{};
    double best_value = 0.0;
    const double gap_limit = gap_m;
    const bool refined = refine_course(points, chosen, 5,
                                       [gap_limit, fai](const Combination& c, LegMeter& meter) {
                                           const double a = meter(c[1], c[2]);
                                           const double b = meter(c[2], c[3]);
                                           const double closing = meter(c[3], c[1]);
                                           const double gap = meter(c[0], c[4]);
                                           const double perimeter = a + b + closing;
                                           // The gap must stay strictly below the limit.
                                           bool allowed = gap < gap_limit;
                                           if (fai) {
                                               // E.g. a 30000 m perimeter needs every leg to be at
                                               // least 8400 m.
                                               const double least = 0.28 * perimeter;
                                               allowed = allowed && a >= least && b >= least && closing >= least;
                                           }
                                           return FineValue{allowed, perimeter - gap};
                                       },
                                       best, best_value);
    if (refined && best_value > 0.0) {
        chosen = best;
    }
    result.start = chosen[0];
    result.turns = {chosen[1], chosen[2], chosen[3]};
    result.finish = chosen[4];
    result.legs = {leg_distance(points, chosen[1], chosen[2]), leg_distance(points, chosen[2], chosen[3]),
                   leg_distance(points, chosen[3], chosen[1])};
    result.gap = leg_distance(points, chosen[0], chosen[4]);
    result.distance = result.legs[0] + result.legs[1] + result.legs[2] - result.gap;
    return result;
}

}  // namespace

int optimise_distances(std::span<const TrackPoint> points, DistanceResults& results, const OptimiseOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    const auto say = [&options](const char* text) {
        if (options.status) {
            options.status(text);
        }
    };
    DistanceWorkspace ws;
    say("Computing distance matrix");
    // Loop courses need the option and a non-zero gap; otherwise their results stay zero.
    const bool loops = options.loop_courses && options.gap_m != 0;
    // A build failure returns before results is touched.
    if (ws.build(points) != 0) {
        return -1;
    }
    DistanceResults found;
    {
        // The gap tables serve the loop courses only: they are filled beside
        // the free courses, which need just the matrix.
        int gap_tables = 0;
        // The free searches read only the matrix and the far-point tables, which build_gap_tables
        // does not write, so both can run at once.
        std::jthread gaps;
        if (loops) {
            try {
                gaps = std::jthread([&ws, &gap_tables] { gap_tables = ws.build_gap_tables(); });
            } catch (const std::system_error&) {
                // With no thread to be had, the tables are filled here, before the free courses.
                gap_tables = ws.build_gap_tables();
            }
        }
        say("Computing greatest distance (2 points)");
        found.two_points = free_course(points, ws, best_two_points(ws), 2);
        say("Computing greatest distance (3 points)");
        found.three_points = free_course(points, ws, best_three_points(ws), 3);
        say("Computing greatest distance (4 points)");
        found.four_points = free_course(points, ws, best_four_points(ws), 4);
        say("Computing greatest distance (5 points)");
        found.five_points = free_course(points, ws, best_five_points(ws), 5);
        // The join must come before gap_tables is read, since it is what makes the thread's write
        // visible.
        if (gaps.joinable()) {
            gaps.join();
        }
        if (gap_tables != 0) {
            // Returns with results untouched, and the free courses found so far are dropped.
            return -1;
        }
    }
    if (loops) {
        say("Computing out-and-return distance");
        found.out_and_return = out_and_return(points, ws, best_out_and_return(ws, options.gap_m), options.gap_m);
        say("Computing triangle distance");
        TriangleSearchOptions search;
        search.rule = TriangleGapRule::kBelowSetting;
        search.gap_m = options.gap_m;
        search.halt = options.halt;
        search.threads = options.threads;
        const TriangleSearchResult hits = search_triangles(ws, search);
        // A halted search leaves both triangles zero, while the out-and-return already found is
        // kept.
        if (!hits.halted) {
            found.flat_triangle = triangle(points, ws, hits.flat, options.gap_m, false);
            found.fai_triangle = triangle(points, ws, hits.fai, options.gap_m, true);
        }
    }
    results = found;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    char text[64];
    // E.g. 12345 ms prints as 12.345 secs.
    std::snprintf(text, sizeof text, "Computing completed (%d.%03d secs)", static_cast<int>(elapsed / 1000),
                  static_cast<int>(elapsed % 1000));
    say(text);
    // finished is set only on success; the failure returns above leave it unchanged.
    if (options.finished != nullptr) {
        options.finished->store(true);
    }
    return 0;
}

}  // namespace zk
