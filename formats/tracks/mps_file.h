// The MapSource file layout: a signature and length-prefixed records,
// little-endian, positions in semicircles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

// A waypoint record as stored: texts as found (not yet checked as identifier).
struct MpsWaypoint {
    std::string id;       // first 6 characters of the stored name
    std::string comment;  // first 40 characters
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t altitude = 0;  // whole metres
};

struct MpsContent {
    std::vector<TrackPoint> points;  // every track record, in file order
    std::vector<MpsWaypoint> waypoints;
};

// Walks the records. Returns 0, or -1 with the message in error ("Not a
// MapSource file", "Unsupported MapSource version", "File format error at %08xh").
int parse_mps(std::string_view bytes, MpsContent& out, std::string& error);

}  // namespace zk
