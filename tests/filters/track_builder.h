// Small synthetic tracks for the filter tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/model/track_point.h"

namespace zk::test {

inline constexpr uint32_t kStartTime = 1000000;  // any time well inside the range
inline constexpr double kLatitude = 47.0;
inline constexpr double kLongitude = 8.0;
inline constexpr double kMetresPerDegreeLatitude = 111200.0;

inline int32_t semicircles(double degrees) {
    return static_cast<int32_t>(std::lround(degrees * 2147483648.0 / 180.0));
}

inline TrackPoint at(uint32_t time, double lat, double lon, int32_t altitude_dm = 0, int32_t flags = 0) {
    TrackPoint p;
    p.time = time;
    p.latitude = semicircles(lat);
    p.longitude = semicircles(lon);
    p.gps_altitude = altitude_dm;
    p.flags = flags;
    return p;
}

// n positions one step apart, flying north at speed [m/s].
inline std::vector<TrackPoint> straight_track(int n, double speed, uint32_t step = 1) {
    std::vector<TrackPoint> track;
    for (int i = 0; i < n; ++i) {
        const double north = speed * step * i / kMetresPerDegreeLatitude;
        track.push_back(at(kStartTime + static_cast<uint32_t>(i) * step, kLatitude + north, kLongitude, 5000 + i));
    }
    return track;
}

// Moves one position km kilometres east.
inline void add_spike(std::vector<TrackPoint>& track, int index, double km) {
    track[static_cast<std::size_t>(index)].longitude += semicircles(km * 1000.0 / 75900.0);
}

}  // namespace zk::test
