// Short-window rates over a track: used by the statistics, the track list,
// the clipboard copy and the KML writer.
#pragma once

#include <span>

#include "core/model/track_point.h"

namespace zk {

// Mean horizontal speed [km/h] and mean climb rate [m/s] over the 60 seconds
// that end at points[index].
void mean_rates_60s(std::span<const TrackPoint> points, int index, double& speed_kmh, double& climb_ms);

}  // namespace zk
