// Short-window rates over a track: used by the statistics, the track list,
// the clipboard copy and the KML writer.
#pragma once

#include <span>
#include <vector>

#include "core/geodesy/distance.h"
#include "core/model/track_point.h"

namespace zk {

// Distance [m] between two positions on the ellipsoid; 0 when it cannot be computed.
double step_metres(const TrackPoint& a, const TrackPoint& b);
// The same with both positions' reduced latitudes (from reduced_latitudes)
// given: the same result, for walks that measure every step.
double step_metres(const TrackPoint& a, const TrackPoint& b, const ReducedLatitude& a_u, const ReducedLatitude& b_u);
std::vector<ReducedLatitude> reduced_latitudes(std::span<const TrackPoint> points);

// Mean horizontal speed [km/h] and mean climb rate [m/s] over the 60 seconds
// that end at points[index].
// Index 0 and a segment-start position give 0 and 0.
// `back_steps` as for walk_back().
void mean_rates_60s(std::span<const TrackPoint> points, int index, double& speed_kmh, double& climb_ms,
                    std::span<const double> back_steps = {});

// Mean horizontal speed [km/h] over the window_s seconds that end at points[index].
void mean_speed_window(std::span<const TrackPoint> points, int index, double& speed_kmh, int window_s,
                       std::span<const double> back_steps = {});

}  // namespace zk
