// Splitting a copy of the track into flights at long pauses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

inline constexpr int kMaxTrackParts = 100;

struct TrackPart {
    int32_t first = 0;  // index of the first position
    int32_t last = 0;   // index of the last position
    bool selected = false;
};

struct TrackPartTable {
    TrackPart parts[kMaxTrackParts];
    int count = 0;
};

// Fills table with the parts of points: a part starts at a position later than
// every position before it, when it comes more than gap_seconds after the latest
// earlier time or carries the segment-start bit. At most 100 parts; the last
// runs to the end. An empty track gives no part.
void find_track_parts(std::span<const TrackPoint> points, uint32_t gap_seconds, TrackPartTable& table);

// One line of the "Split Log" list: start date, start time and duration.
std::string track_part_row(std::span<const TrackPoint> points, const TrackPart& part);

// Moves the selected parts, in track order, to the front and drops the rest.
// Returns the new count.
int keep_selected_parts(std::vector<TrackPoint>& points, const TrackPartTable& table);

// With more than one part (gap time from the "TrackGapTime" setting) and no
// NOSPLIT batch, asks the user which parts to keep. Returns the new count: the
// old one when there was nothing to ask or OK came without a selection, 0 (and an
// empty vector) when the dialog was cancelled.
int split_track_by_gaps(App& app, std::vector<TrackPoint>& points);

}  // namespace zk
