// Positions whose timestamps run backwards.
#pragma once

#include <span>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

// How many positions have a time below the greatest time before them;
// first_index gets the index of the first such position (left alone when none).
int count_time_reversals(std::span<const TrackPoint> points, int& first_index);

// Keeps the first position and every later one whose time is not below the time
// of the last kept position; closes up in place. Returns the new count.
int remove_bad_timestamps(std::vector<TrackPoint>& points);

}  // namespace zk
