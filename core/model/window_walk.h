// The backward walk behind the short-window rates.
#pragma once

#include <span>
#include <vector>

#include "core/geodesy/distance.h"
#include "core/model/track_point.h"

namespace zk {

struct WindowWalk {
    double distance_m = 0.0;  // horizontal distance covered inside the window
    double climb_dm = 0.0;    // GPS altitude gained inside the window [dm]
    double elapsed_s = 0.0;   // time covered (the window, or less when the walk ran out)
};

// Walks back from points[index] over at most window_s seconds. Steps without
// a time change are skipped; the step that reaches the window is interpolated;
// the walk stops after a segment start and at the first position. Index 0 and
// a segment-start position give an empty walk.
//
// `back_steps`, when given, holds back_step_metres(points) so that a walk over
// every position costs no distance computation; the sums are the same.
WindowWalk walk_back(std::span<const TrackPoint> points, int index, double window_s,
                     std::span<const double> back_steps = {});

// Entry i is the distance from points[i] back to the last earlier position with
// another time (0 when there is none), exactly as the walk measures that step.
// `reduced`, when given, holds reduced_latitudes(points).
std::vector<double> back_step_metres(std::span<const TrackPoint> points,
                                     std::span<const ReducedLatitude> reduced = {});

}  // namespace zk
