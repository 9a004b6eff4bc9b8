// The synthetic test track (Help, "&Test"): 2201 positions for exercising the
// writers without an instrument.
#pragma once

#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

inline constexpr int kTestTrackCount = 2201;

// Positions i = 0..2200: time 122400 + i, segment start on the first, GNSS
// altitude 12000 + 5000 sin(0.003 i) dm, four arcs in UTM zone 32, band V.
std::vector<TrackPoint> make_test_track();

// Replaces the track log with the test track (all facts 0, IDs -1, download
// time now) and refreshes the track view.
void install_test_track(App& app);

}  // namespace zk
