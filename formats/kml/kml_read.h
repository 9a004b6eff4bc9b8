// Reading a track back from a logbook or track KML file: the track placemark
// of each top-level folder, the exact positions from its FsInfo block and the
// coordinates, and the keyed hash check.
#pragma once

#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

inline constexpr int kKmlSignatureVerified = 2;
inline constexpr int kKmlMaxTracks = 50;

struct KmlTrackRead {
    std::vector<TrackPoint> points;
    int signature = 0;  // kKmlSignatureVerified when the hash matched, else 0
    bool utc = false;   // only for a verified track whose first time named UTC
    bool pressure_altitude = false;
};

// Returns the number of positions, or 0 on failure after a message (caption
// "Parsing track log file"). With quiet nothing is shown and the first track
// of the file is taken; otherwise "Select track" asks when there are several.
int read_kml_track(App& app, std::string_view text, bool quiet, KmlTrackRead& out);

}  // namespace zk
