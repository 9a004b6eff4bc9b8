/*
 * Finds the OLC courses in two stages. A coarse search first runs over the sampled table in
 * DistanceWorkspace. Its sample indices are then mapped to positions with position_of and refined
 * locally over the full positions. Distances and scores are always measured on the full positions
 * with leg_distance. Only out-and-return and the triangle search receive the halt flag.
 */
#include "analysis/olc/olc_search.h"

#include <algorithm>

#include "analysis/optimise/course_search.h"
#include "analysis/optimise/fine_stage.h"
#include "analysis/optimise/triangle_search.h"

namespace zk {

namespace {

using Combination = std::array<int32_t, 5>;

// Maps the coarse samples to positions and lets refine_course maximise the sum of consecutive legs
// among the first count entries. Unused entries stay 0.
Combination refined_free(std::span<const TrackPoint> points, const DistanceWorkspace& ws, const CoarseCourse& coarse,
                         int count) {
    Combination start{};
    for (int q = 0; q < count; ++q) {
        start[q] = ws.position_of(coarse.samples[q]);
    }
    Combination best = start;
    double value = 0.0;
    refine_course(points, start, count,
                  [count](const Combination& c, LegMeter& meter) {
                      double sum = 0.0;
                      for (int q = 0; q + 1 < count; ++q) {
                          sum += meter(c[q], c[q + 1]);
                      }
                      return FineValue{true, sum};
                  },
                  best, value);
    return best;
}

}  // namespace

OlcGreatestDistance olc_greatest_distance(std::span<const TrackPoint> points, const DistanceWorkspace& ws) {
    OlcGreatestDistance result;
    const CoarseCourse coarse = best_two_points(ws);
    // Greatest distance has no found flag, so a failed coarse search returns zero points and
    // distance.
    if (!coarse.found) {
        return result;
    }
    const Combination best = refined_free(points, ws, coarse, 2);
    result.points = {best[0], best[1]};
    result.distance = leg_distance(points, best[0], best[1]);
    return result;
}

OlcFreeDistance olc_free_distance(std::span<const TrackPoint> points, const DistanceWorkspace& ws) {
    OlcFreeDistance result;
    const CoarseCourse coarse = best_five_points(ws);
    if (!coarse.found) {
        return result;
    }
    result.found = true;
    result.points = refined_free(points, ws, coarse, 5);
    for (int q = 0; q < 4; ++q) {
        result.legs[q] = leg_distance(points, result.points[q], result.points[q + 1]);
        result.total += result.legs[q];
    }
    // Example: a total of 300,000 m × 0.0015 gives 450 points.
    result.score = result.total * kFreeDistancePointsPerMetre;
    return result;
}

OlcOutAndReturn olc_out_and_return(std::span<const TrackPoint> points, const DistanceWorkspace& ws,
                                   const std::atomic<bool>* halt, bool& halted) {
    OlcOutAndReturn result;
    halted = false;
    const int n = ws.sample_count();
    int32_t best = 0;
    Combination coarse{};
    // Stopping at n - 3 leaves room for j = i + 2 with one sample k between them.
    for (int i = 0; i <= n - 3; ++i) {
        if (halt != nullptr && halt->load()) {
            halted = true;
            return result;
        }
        const int32_t* row_i = ws.row(i);
        int32_t farthest = -1;  // greatest D(i, k) for i < k < j: bounds the detour
        for (int j = i + 2; j < n; ++j) {
            // farthest is widened with row_i[j - 1] before the tests, so it always covers every k
            // from i + 1 to j - 1.
            farthest = std::max(farthest, row_i[j - 1]);
            // A pair is skipped when its closing distance reaches kOlcReturnGap. It is also
            // skipped when the bound built from farthest and ws.far_before(j) cannot reach the
            // current best.
            if (row_i[j] >= kOlcReturnGap || farthest + ws.far_before(j).distance < best) {
                continue;
            }
            int k = 0;
            const int32_t value = greatest_detour(ws, i, j, k);
            // Using >= lets a later pair with an equal value replace the earlier one.
            if (value >= best) {
                best = value;
                coarse = {i, k, j, 0, 0};
            }
        }
    }
    // A best of 0 means no pair qualified, and the result stays not found.
    if (best <= 0) {
        return result;
    }
    Combination chosen = {ws.position_of(coarse[0]), ws.position_of(coarse[1]), ws.position_of(coarse[2]), 0, 0};
    Combination fine{};
    double value = 0.0;
    // The refinement only accepts combinations whose closing leg stays within kOlcReturnGap. Its
    // result replaces the coarse one only when it succeeds with a positive value.
    const bool refined = refine_course(points, chosen, 3,
                                       [](const Combination& c, LegMeter& meter) {
                                           const double closing = meter(c[0], c[2]);
                                           return FineValue{closing <= kOlcReturnGap,
                                                            meter(c[0], c[1]) + meter(c[1], c[2])};
                                       },
                                       fine, value);
    if (refined && value > 0.0) {
        chosen = fine;
    }
    result.found = true;
    result.points = {chosen[0], chosen[1], chosen[2]};
    result.legs = {leg_distance(points, chosen[0], chosen[1]), leg_distance(points, chosen[1], chosen[2])};
    result.closing = leg_distance(points, chosen[0], chosen[2]);
    return result;
}

OlcTriangle measure_olc_triangle(std::span<const TrackPoint> points, int32_t d, int32_t a, int32_t b, int32_t c,
                                 int32_t e, bool fai) {
    OlcTriangle t;
    t.found = true;
    t.start = d;
    t.turns = {a, b, c};
    t.finish = e;
    t.legs = {leg_distance(points, a, b), leg_distance(points, b, c), leg_distance(points, c, a)};
    t.perimeter = t.legs[0] + t.legs[1] + t.legs[2];
    t.gap = leg_distance(points, d, e);
    // Example: a 300,000 m perimeter with a 20,000 m gap scores 280,000 × 0.002 = 560 as FAI, or
    // 490 as a free triangle.
    t.score = (t.perimeter - t.gap) * (fai ? kFaiTrianglePointsPerMetre : kFreeTrianglePointsPerMetre);
    return t;
}

namespace {

// Start D and turn point A, B, C and finish E each move by up to two
// positions: A not before D, B after A, C after B, E not before C.
OlcTriangle refine_olc_triangle(std::span<const TrackPoint> points, const Combination& coarse, bool fai) {
    const int32_t last = static_cast<int32_t>(points.size()) - 1;
    LegMeter meter(points);
    double best = 0.0;
    bool found = false;
    Combination chosen = coarse;  // D, A, B, C, E
    // The window is centre ± 2, clipped to lowest, 0 and last. If lowest exceeds centre + 2, from
    // > to and that loop runs no times.
    const auto range = [last](int32_t centre, int32_t lowest, int32_t& from, int32_t& to) {
        from = std::max({centre - 2, lowest, 0});
        to = std::min(centre + 2, last);
    };
    // Each of the five windows spans at most five positions, giving at most 3125 combinations.
    int32_t d0, d1, a0, a1, b0, b1, c0, c1, e0, e1;
    range(coarse[0], 0, d0, d1);
    for (int32_t d = d0; d <= d1; ++d) {
        range(coarse[1], d, a0, a1);
        for (int32_t a = a0; a <= a1; ++a) {
            range(coarse[2], a + 1, b0, b1);
            for (int32_t b = b0; b <= b1; ++b) {
                range(coarse[3], b + 1, c0, c1);
                for (int32_t c = c0; c <= c1; ++c) {
                    range(coarse[4], c, e0, e1);
                    for (int32_t e = e0; e <= e1; ++e) {
                        const double ab = meter(a, b);
                        const double bc = meter(b, c);
                        const double ca = meter(c, a);
                        const double perimeter = ab + bc + ca;
                        const double de = meter(d, e);
                        // The negated test also rejects a NaN gap, and it keeps the gap within a
                        // fifth of the perimeter.
                        if (!(de <= 0.2 * perimeter)) {
                            continue;
                        }
                        if (fai) {
                            // FAI requires every leg to be at least 28 % of the perimeter. For
                            // example, a 100 km triangle needs each leg to be at least 28 km.
                            const double least = 0.28 * perimeter;
                            if (ab < least || bc < least || ca < least) {
                                continue;
                            }
                        }
                        if (perimeter - de >= best) {
                            best = perimeter - de;
                            chosen = {d, a, b, c, e};
                            found = true;
                        }
                    }
                }
            }
        }
    }
    // When no combination passes, or none scores above 0, the coarse positions are measured
    // unchanged.
    const Combination& use = found && best > 0.0 ? chosen : coarse;
    return measure_olc_triangle(points, use[0], use[1], use[2], use[3], use[4], fai);
}

Combination coarse_positions(const DistanceWorkspace& ws, const TriangleHit& hit) {
    // gap_pair packs the start and finish samples as first × 65536 + second. For example, 131075
    // gives D = 2 and E = 3.
    const int32_t pair = ws.gap_pair(hit.k, hit.l);
    return {ws.position_of(pair / 65536), ws.position_of(hit.k), ws.position_of(hit.m), ws.position_of(hit.l),
            ws.position_of(pair % 65536)};
}

}  // namespace

OlcTriangles olc_triangles(std::span<const TrackPoint> points, const DistanceWorkspace& ws,
                           const std::atomic<bool>* halt, std::atomic<int32_t>* progress,
                           const std::function<void(const OlcTriangle&, bool fai)>& improved) {
    OlcTriangles result;
    TriangleSearchOptions options;
    options.rule = TriangleGapRule::kFifthOfPerimeter;
    options.halt = halt;
    options.progress = progress;
    if (improved) {
        // The lambda captures by reference, which holds only because search_triangles runs
        // entirely within this call.
        options.on_progress = [&](const TriangleHit& hit, bool fai) {
            const Combination c = coarse_positions(ws, hit);
            improved(measure_olc_triangle(points, c[0], c[1], c[2], c[3], c[4], fai), fai);
        };
    }
    const TriangleSearchResult hits = search_triangles(ws, options);
    if (hits.halted) {
        result.halted = true;
        return result;
    }
    // A triangle not found, or scoring 0, leaves the default OlcTriangle with found false.
    if (hits.flat.found && hits.flat.value > 0) {
        result.free_triangle = refine_olc_triangle(points, coarse_positions(ws, hits.flat), false);
    }
    if (hits.fai.found && hits.fai.value > 0) {
        result.fai_triangle = refine_olc_triangle(points, coarse_positions(ws, hits.fai), true);
    }
    return result;
}

}  // namespace zk
