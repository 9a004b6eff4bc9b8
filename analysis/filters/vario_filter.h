// Drops positions that climb or sink impossibly fast.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

// With a limit of 0 m/s or fewer than 2 positions nothing happens. Otherwise the
// first position is the reference; a later position is dropped when it has the
// reference's time or its GNSS altitude changed at limit_ms m/s or more since the
// reference, else it is kept and becomes the reference. Time differences are
// unsigned: a position earlier than the reference counts as a very long interval.
// Closes up in place; returns how many positions were removed.
int vario_filter(std::vector<TrackPoint>& points, uint32_t limit_ms);

}  // namespace zk
