// Shared helpers of the IGC tests: small tracks, files and folders, peers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/model/track_point.h"
#include "tests/common/test_support.h"

namespace zk::igc_test {

// Temporary folders, whole files and peer commands.
using namespace zk::test;

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A track with every field in use: both hemispheres, midnight, a negative pressure
// altitude, a negative GNSS altitude, depth values for ENL.
inline std::vector<TrackPoint> sample_track() {
    std::vector<TrackPoint> points;
    const uint32_t start = 639100600;  // 2010-04-01 23:56:40: the track crosses midnight
    for (int i = 0; i < 40; ++i) {
        TrackPoint p;
        p.flags = i == 0 ? kSegmentStart : 0;
        p.time = start + static_cast<uint32_t>(i * 20);
        p.latitude = (i % 2 == 0 ? 1 : -1) * (566721531 + i * 9001);
        p.longitude = (i % 3 == 0 ? -1 : 1) * (245482634 + i * 12345);
        p.gps_altitude = i == 5 ? -37 : 12340 + i * 17;
        p.pressure_altitude = i == 6 ? -12 : 1200 + i;
        p.depth = static_cast<float>(i) * 0.5F;
        points.push_back(p);
    }
    return points;
}

}  // namespace zk::igc_test
