// Polygon approximation of a CTR outline: arcs and circles become points whose
// chord error stays below the segment error.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ctr.h"
#include "core/model/track_log.h"
#include "core/model/waypoint.h"

namespace zk {
struct App;
}

namespace zk::airspace {

inline constexpr int32_t kDefaultSegmentError = 10;  // metres

// "C" + two letters for the CTR number + three for the point index.
void ctr_point_name(int ctr_number, int point_index, char (&name)[7]);

// The outline as points (height 0, the CTR point names, time as given).
// Returns the number of points, or -1 when the CTR has no segments.
int approximate_ctr(const Ctr& ctr, int ctr_number, int32_t segment_error, uint32_t time,
                    std::vector<Waypoint>& points);

// Replaces the track with the points: one position each, 5 s apart from the
// first point's time, heights 0, the first starting a segment.
void install_polygon_track(TrackLog& track, const std::vector<Waypoint>& points);

// The approximation every command uses: segment error from the settings
// (CtrSegError, at least 1), the current UTC time, and the track log replaced
// by the points on success. Returns the number of points or -1.
int ctr_polygon(App& app, const Ctr& ctr, int ctr_number, std::vector<Waypoint>& points);

// The points one CTR is uploaded as when an instrument takes it as a track
// log (Garmin): the CTR number counts the selected CTRs from 1.
inline int ctr_points_for_upload(App& app, const Ctr& ctr, int ctr_number, std::vector<Waypoint>& points) {
    return ctr_polygon(app, ctr, ctr_number, points);
}

}  // namespace zk::airspace
