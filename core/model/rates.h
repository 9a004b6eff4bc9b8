// Short-window rates over a track: used by the statistics, the track list,
// the clipboard copy and the KML writer.
#pragma once

#include <span>

#include "core/model/track_point.h"

namespace zk {

// Distance [m] between two positions on the ellipsoid; 0 when it cannot be computed.
double step_metres(const TrackPoint& a, const TrackPoint& b);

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
