// The positions a track file save writes.
#pragma once

#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

// Copies the selected positions (split by gaps), asks before saving a single
// position and applies the VarioFilter setting, telling the user how many
// positions it removed. Returns false when nothing is to be saved: nothing
// selected, out of memory or the user declined; the user has been told.
bool positions_to_save(App& app, std::string_view caption, std::vector<TrackPoint>& points);

}  // namespace zk
