// The OLC course searches over a built workspace, each refined on the full track.
#pragma once

#include <atomic>
#include <functional>
#include <span>

#include "analysis/olc/olc_results.h"
#include "analysis/optimise/distance_workspace.h"
#include "core/model/track_point.h"

namespace zk {

inline constexpr int32_t kOlcReturnGap = 400;  // metres between start and finish of an out-and-return

OlcGreatestDistance olc_greatest_distance(std::span<const TrackPoint> points, const DistanceWorkspace& ws);
// Up to three turn points: the 5-point course, scored at 1.5 points per km.
OlcFreeDistance olc_free_distance(std::span<const TrackPoint> points, const DistanceWorkspace& ws);
// Start and finish at most 400 m apart; `halted` is set when the halt flag
// stopped the search (the halt flag is tested per start sample).
OlcOutAndReturn olc_out_and_return(std::span<const TrackPoint> points, const DistanceWorkspace& ws,
                                   const std::atomic<bool>* halt, bool& halted);

struct OlcTriangles {
    OlcTriangle free_triangle;
    OlcTriangle fai_triangle;
    bool halted = false;
};
// Gap below 20% of the perimeter in the coarse search, at most 20% in the fine stage.
// `progress` is raised by one per million inner steps; `improved` sees coarse courses.
OlcTriangles olc_triangles(std::span<const TrackPoint> points, const DistanceWorkspace& ws,
                           const std::atomic<bool>* halt, std::atomic<int32_t>* progress,
                           const std::function<void(const OlcTriangle&, bool fai)>& improved);

// Measures a triangle with the given start D, turn points A, B, C and finish E.
OlcTriangle measure_olc_triangle(std::span<const TrackPoint> points, int32_t d, int32_t a, int32_t b, int32_t c,
                                 int32_t e, bool fai);

}  // namespace zk
