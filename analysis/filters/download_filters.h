// The filters a download may run before the track is installed.
#pragma once

#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

// When "Use filter(s) during download" is on, runs the ticked timestamp, vario
// and speed-analysis filters in that order on points, and shows
// "%d points removed by filter(s)" when the count fell.
void apply_download_filters(App& app, std::vector<TrackPoint>& points);

}  // namespace zk
