// Joining flights read one by one from an instrument into one track.
#pragma once

#include <vector>

#include "core/model/track_point.h"

namespace zk {

// Puts the new flight after or before the flights merged so far, by time;
// false (nothing changed) when their times overlap. Unless keep_joint_marks,
// the position at the joint loses its flags, so the two run on as one
// segment, as the instruments that download flight by flight expect.
bool merge_flight(std::vector<TrackPoint>& merged, std::vector<TrackPoint>&& flight, bool keep_joint_marks = false);

}  // namespace zk
