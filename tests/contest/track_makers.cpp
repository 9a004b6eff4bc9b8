/*
 * Builds synthetic test tracks. random_flight makes a seeded, repeatable flight over random
 * corners on a kilometre grid and converts it to semicircle fixes; thinned subsamples an existing
 * track with a fixed stride.
 */
#include "tests/contest/track_makers.h"

#include <cmath>
#include <random>

namespace zk::testing {

namespace {

// 2^31 semicircles span 180 degrees.
constexpr double kSemicirclesPerDegree = 2147483648.0 / 180.0;

}  // namespace

// A flight over three random turn areas and back towards the take-off, with
// circling and noise on the way.
std::vector<TrackPoint> random_flight(const RandomFlight& shape) {
    std::mt19937 rng(shape.seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double lat0 = 45.0 + 3.0 * unit(rng);
    const double lon0 = 6.0 + 3.0 * unit(rng);
    const double km_lat = 1.0 / 111.0;
    // A kilometre of longitude spans more degrees away from the equator, by a factor of 1/cos of
    // the latitude.
    const double km_lon = km_lat / std::cos(lat0 * M_PI / 180.0);
    struct Km {
        double x, y;
    };
    // Five corners: the origin, three turn areas within ±leg_km on each axis, and an end point
    // return_km from the origin in a random direction. The four legs share the fix budget.
    std::vector<Km> corners{{0, 0}};
    for (int k = 0; k < 3; ++k) corners.push_back({shape.leg_km * unit(rng), shape.leg_km * unit(rng)});
    const double angle = M_PI * unit(rng);
    corners.push_back({shape.return_km * std::cos(angle), shape.return_km * std::sin(angle)});
    std::vector<TrackPoint> out;
    const int per_leg = std::max(1, shape.fixes / 4);
    uint32_t time = 1'000'000'000U;
    for (size_t leg = 0; leg + 1 < corners.size(); ++leg) {
        for (int s = 0; s < per_leg && static_cast<int>(out.size()) < shape.fixes; ++s) {
            const double f = static_cast<double>(s) / per_leg;
            double x = corners[leg].x + f * (corners[leg + 1].x - corners[leg].x) + 0.3 * unit(rng);
            double y = corners[leg].y + f * (corners[leg + 1].y - corners[leg].y) + 0.3 * unit(rng);
            if (s % 7 < 3) {  // a turn in a thermal
                x += 0.2 * std::cos(s * 1.3);
                y += 0.2 * std::sin(s * 1.3);
            }
            TrackPoint p;
            p.time = time;
            time += 10;
            p.latitude = static_cast<int32_t>(std::lround((lat0 + y * km_lat) * kSemicirclesPerDegree));
            p.longitude = static_cast<int32_t>(std::lround((lon0 + x * km_lon) * kSemicirclesPerDegree));
            out.push_back(p);
            // The copy keeps the position and takes the next time value; it counts against the
            // fixes cap.
            if (shape.duplicates && s % 5 == 0) {
                p.time = time;
                out.push_back(p);
            }
        }
    }
    // The final fix sits exactly on the end corner, one time step after the last fix.
    TrackPoint last = out.back();
    last.latitude = static_cast<int32_t>(std::lround((lat0 + corners.back().y * km_lat) * kSemicirclesPerDegree));
    last.longitude = static_cast<int32_t>(std::lround((lon0 + corners.back().x * km_lon) * kSemicirclesPerDegree));
    last.time = time;
    out.push_back(last);
    return out;
}

std::vector<TrackPoint> thinned(const std::vector<TrackPoint>& fixes, size_t count) {
    // The stride is the ceiling of size/count, and the first fix is always kept. For example, 1000
    // fixes with count 300 give a stride of 4 and 250 fixes.
    const size_t step = std::max<size_t>(1, (fixes.size() + count - 1) / count);
    std::vector<TrackPoint> out;
    for (size_t i = 0; i < fixes.size(); i += step) out.push_back(fixes[i]);
    return out;
}

}  // namespace zk::testing
