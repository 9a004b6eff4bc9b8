// Bounds for the exact course search: fixes as points on the ellipsoid in
// Earth-centred coordinates, boxes of consecutive fixes in a binary tree, and
// chord distances that bound the ellipsoidal distance from both sides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/geodesy/distance.h"
#include "core/geodesy/units.h"

namespace zk::contest {

struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct Box3 {
    Point3 lo;
    Point3 hi;
};

// The straight line is never longer than the geodesic; the geodesic is
// never longer than the arc of the most curved circle of the ellipsoid over
// the same chord (its curvature never exceeds 1 / (a (1 - e^2))).
double geodesic_upper_bound(double chord_m);
// The slope of geodesic_upper_bound at a chord below 6335 km (it is convex
// there, with a slope of at least 1).
double geodesic_upper_bound_slope(double chord_m);
double geodesic_lower_bound(double chord_m);

double box_max_chord(const Box3& a, const Box3& b);
double box_min_chord(const Box3& a, const Box3& b);

// The ellipsoidal distance [m] between two fixes, by Vincenty's formula;
// always called with the earlier fix first so equal pairs give equal bits.
double fix_distance(const GeoPosition& earlier, const GeoPosition& later);
// The same with the ends' reduced latitudes worked out already.
double fix_distance(const GeoPosition& earlier, const GeoPosition& later, const ReducedLatitude& earlier_u,
                    const ReducedLatitude& later_u);

// A binary tree over consecutive fixes: node 0 holds them all, every inner
// node splits its range in halves, a leaf holds one fix.
struct TreeNode {
    int32_t lo = 0;
    int32_t hi = 0;  // inclusive
    int32_t left = -1;
    int32_t right = -1;
    Box3 box;
    double size = 0;  // box diagonal [m]
    bool leaf() const { return left < 0; }
};

class FixTree {
public:
    explicit FixTree(std::span<const GeoPosition> positions);
    const TreeNode& node(int32_t id) const { return nodes_[static_cast<size_t>(id)]; }
    const Point3& point(int32_t fix) const { return points_[static_cast<size_t>(fix)]; }
    const GeoPosition& position(int32_t fix) const { return positions_[static_cast<size_t>(fix)]; }
    int32_t size() const { return static_cast<int32_t>(positions_.size()); }
    int32_t node_count() const { return static_cast<int32_t>(nodes_.size()); }
    double distance(int32_t i, int32_t j) const {
        const auto a = static_cast<size_t>(std::min(i, j));
        const auto b = static_cast<size_t>(std::max(i, j));
        return fix_distance(positions_[a], positions_[b], reduced_[a], reduced_[b]);
    }

private:
    int32_t build(int32_t lo, int32_t hi);
    std::span<const GeoPosition> positions_;
    std::vector<Point3> points_;
    std::vector<ReducedLatitude> reduced_;
    std::vector<TreeNode> nodes_;
};

Box3 box_of(std::span<const Point3> points);

}  // namespace zk::contest
