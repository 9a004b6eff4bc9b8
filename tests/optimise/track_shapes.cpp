/*
 * Builds synthetic tracks from metre offsets around 46N 8E using a flat local approximation.
 * local_point converts one offset into a TrackPoint, and through interpolates straight legs
 * between corners. random_track draws one of five shapes from the caller's generator and converts
 * every position with local_point, giving times of one second apart.
 */
#include "tests/optimise/track_shapes.h"

#include <algorithm>
#include <cmath>

namespace zk::testing {

namespace {
constexpr double kSemicirclesPerDegree = 2147483648.0 / 180.0;
// The length of one degree of latitude on a sphere of radius 6371 km.
constexpr double kMetresPerDegree = 111195.0;
}  // namespace

TrackPoint local_point(double east_m, double north_m, uint32_t t) {
    TrackPoint p;
    p.time = 1000000000U + t;
    const double lat = 46.0 + north_m / kMetresPerDegree;
    // A degree of longitude shrinks by cos 46° ≈ 0.695, so 1000 m east adds about 0.01295°.
    const double lon = 8.0 + east_m / (kMetresPerDegree * std::cos(46.0 * 3.14159265358979 / 180.0));
    p.latitude = static_cast<int32_t>(std::lround(lat * kSemicirclesPerDegree));
    p.longitude = static_cast<int32_t>(std::lround(lon * kSemicirclesPerDegree));
    p.gps_altitude = 10000;
    return p;
}

std::vector<TrackPoint> through(const std::vector<std::pair<double, double>>& corners, int per_leg) {
    std::vector<TrackPoint> out;
    uint32_t t = 0;
    for (size_t c = 0; c + 1 < corners.size(); ++c) {
        for (int s = 0; s < per_leg; ++s) {
            // f runs from 0 up to but not including 1, so each corner is emitted once, as the
            // start of the next leg. For example, 4 corners with per_leg 10 give 30 points plus
            // the final corner at time 30.
            const double f = static_cast<double>(s) / per_leg;
            out.push_back(local_point(corners[c].first + f * (corners[c + 1].first - corners[c].first),
                                      corners[c].second + f * (corners[c + 1].second - corners[c].second), t++));
        }
    }
    out.push_back(local_point(corners.back().first, corners.back().second, t));
    return out;
}

std::vector<TrackPoint> random_track(std::mt19937& rng, int count) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> small(-3, 3);
    std::vector<std::pair<double, double>> xy;
    // The shape is drawn before the scale, so a given seed consumes the generator in a fixed
    // order.
    const int shape = static_cast<int>(rng() % 5);
    const double scale = 500.0 + unit(rng) * 30000.0;
    double x = 0.0;
    double y = 0.0;
    for (int i = 0; i < count; ++i) {
        // Clamping the divisor to at least 1 avoids dividing by zero when count is 1; otherwise f
        // runs from 0 to 1 inclusive.
        const double f = static_cast<double>(i) / std::max(1, count - 1);
        switch (shape) {
            case 0: {  // closed loop with noise: triangles and quadrilaterals
                const double a = 2.0 * 3.14159265358979 * f;
                xy.emplace_back(scale * std::cos(a) * (1.0 + 0.2 * unit(rng)), scale * std::sin(a) * (1.0 + 0.3 * std::sin(3 * a)));
                break;
            }
            case 1:  // out and back along a line
                // x rises to scale at f = 0.5 and then falls back, with up to 30 m of noise along
                // the line and 40 m across it.
                xy.emplace_back(scale * (f < 0.5 ? 2 * f : 2 - 2 * f) + 30.0 * unit(rng), 40.0 * unit(rng));
                break;
            case 2:  // zig-zag
                // Each group of seven positions puts four on +0.2·scale and three on −0.2·scale.
                xy.emplace_back(scale * f, (i % 7 < 4 ? 1.0 : -1.0) * scale * 0.2);
                break;
            case 3:  // lattice walk: many equal distances and repeated positions
                // Each step moves −300 to +300 m in 100 m multiples on each axis.
                x += 100.0 * small(rng);
                y += 100.0 * small(rng);
                xy.emplace_back(x, y);
                break;
            default:  // a few positions visited again and again
                // This picks one of six grid corners, so positions repeat exactly.
                xy.emplace_back(scale * static_cast<double>(rng() % 3), scale * static_cast<double>(rng() % 2));
                break;
        }
    }
    std::vector<TrackPoint> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(local_point(xy[i].first, xy[i].second, static_cast<uint32_t>(i)));
    }
    return out;
}

}  // namespace zk::testing
