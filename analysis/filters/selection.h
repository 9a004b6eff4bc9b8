// The copy of the selected track rows that every track-level command works on.
#pragma once

#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

// Copies the rows of app.track selected in the list (app.selected_rows, in list
// order) and passes them through the flight split by gaps. Returns the number of
// positions in out: 0 when nothing is selected or the split was cancelled,
// -1 when memory runs out.
int copy_selected_positions(App& app, std::vector<TrackPoint>& out);

}  // namespace zk
