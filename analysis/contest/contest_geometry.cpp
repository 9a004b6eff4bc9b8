/*
 * Converts fixes to Earth-centred points on the ellipsoid surface, builds a binary tree of
 * bounding boxes over runs of consecutive fixes, and turns straight-line chords into bounds on the
 * ellipsoidal distance. box_min_chord and box_max_chord give the shortest and longest chord
 * between any points of two boxes. geodesic_lower_bound and geodesic_upper_bound widen a chord
 * into a range that holds the distance fix_distance computes. FixTree keeps a span of the caller's
 * positions rather than a copy, so those positions must outlive the tree.
 */
#include "analysis/contest/contest_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/geodesy/distance.h"

namespace zk::contest {

namespace {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kEccentricity2 = 0.006694379990141317;
// Smallest radius of curvature of the ellipsoid, a (1 - e^2) = 6335439.3 m,
// taken a little smaller.
constexpr double kTightestRadius = 6335000.0;
// Vincenty's formula calls points closer than about a centimetre equal and
// converges to a fraction of a millimetre: the bounds keep clear of both.
constexpr double kUpperSlack = 0.01;
constexpr double kLowerSlack = 0.02;

// Geodetic to Cartesian at zero height: n is the radius of curvature in the prime vertical. Every
// point lies on the ellipsoid surface, the same surface the geodesic is measured on.
Point3 earth_centred(const GeoPosition& p) {
    const double sin_lat = std::sin(p.latitude);
    const double cos_lat = std::cos(p.latitude);
    const double n = kSemiMajorAxis / std::sqrt(1.0 - kEccentricity2 * sin_lat * sin_lat);
    return {n * cos_lat * std::cos(p.longitude), n * cos_lat * std::sin(p.longitude),
            n * (1.0 - kEccentricity2) * sin_lat};
}

// The largest gap along one axis between a value in [alo, ahi] and one in [blo, bhi] is always
// between opposite ends. For [0, 2] and [5, 6] this is max(3, 6) = 6.
double span_max(double alo, double ahi, double blo, double bhi) {
    return std::max(std::fabs(ahi - blo), std::fabs(bhi - alo));
}

// Zero when the intervals overlap. For [0, 2] and [5, 6] this is 5 - 2 = 3.
double span_gap(double alo, double ahi, double blo, double bhi) {
    if (ahi < blo) return blo - ahi;
    if (bhi < alo) return alo - bhi;
    return 0.0;
}

}  // namespace

double geodesic_upper_bound(double chord_m) {
    const double half = chord_m / (2.0 * kTightestRadius);
    // half is the sine of half the central angle on a sphere of radius kTightestRadius. At 1 or
    // more the chord is longer than that sphere's diameter, so the arc is undefined and a fixed
    // cap is returned. From 0.5 up, the exact arc is used.
    if (half >= 0.5) {
        return half >= 1.0 ? 2.1e7 : 2.0 * kTightestRadius * std::asin(half) * (1.0 + 1e-12) + kUpperSlack;
    }
    // asin x <= x + x^3 / (6 (1 - x^2)): the series of asin term by term, and
    // no arc sine in the inner loops of the search.
    const double h2 = half * half;
    // For a 1000 km chord, half is about 0.0789 and the factor is about 1.00104, giving roughly 1
    // 001 045 m.
    return chord_m * (1.0 + h2 / (6.0 * (1.0 - h2))) * (1.0 + 1e-12) + kUpperSlack;
}

double geodesic_upper_bound_slope(double chord_m) {
    const double half = chord_m / (2.0 * kTightestRadius);
    const double h2 = half * half;
    // d/dc of c (1 + h^2 / (6 (1 - h^2))) with h = c / 2R.
    return (1.0 + h2 * (3.0 - h2) / (6.0 * (1.0 - h2) * (1.0 - h2))) * (1.0 + 1e-12);
}

// A chord is never longer than the geodesic; kLowerSlack covers Vincenty's error, and the result
// is clamped at zero.
double geodesic_lower_bound(double chord_m) { return std::max(0.0, chord_m - kLowerSlack); }

double box_max_chord(const Box3& a, const Box3& b) {
    const double dx = span_max(a.lo.x, a.hi.x, b.lo.x, b.hi.x);
    const double dy = span_max(a.lo.y, a.hi.y, b.lo.y, b.hi.y);
    const double dz = span_max(a.lo.z, a.hi.z, b.lo.z, b.hi.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Combines the per-axis gaps into the distance between the nearest points of two axis-aligned
// boxes. The result is zero when the boxes overlap.
double box_min_chord(const Box3& a, const Box3& b) {
    const double dx = span_gap(a.lo.x, a.hi.x, b.lo.x, b.hi.x);
    const double dy = span_gap(a.lo.y, a.hi.y, b.lo.y, b.hi.y);
    const double dz = span_gap(a.lo.z, a.hi.z, b.lo.z, b.hi.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double fix_distance(const GeoPosition& earlier, const GeoPosition& later) {
    return fix_distance(earlier, later, reduced_latitude(earlier.latitude), reduced_latitude(later.latitude));
}

double fix_distance(const GeoPosition& earlier, const GeoPosition& later, const ReducedLatitude& earlier_u,
                    const ReducedLatitude& later_u) {
    double d = 0.0;
    if (geo_distance(earlier, later, earlier_u, later_u, d) != 0) {
        // Nearly antipodal: no flight gets there; half a meridian keeps the search going.
        d = 2.0e7;
    }
    return d;
}

Box3 box_of(std::span<const Point3> points) {
    // front() needs at least one point, so callers must not pass an empty span.
    Box3 box{points.front(), points.front()};
    for (const Point3& p : points) {
        box.lo = {std::min(box.lo.x, p.x), std::min(box.lo.y, p.y), std::min(box.lo.z, p.z)};
        box.hi = {std::max(box.hi.x, p.x), std::max(box.hi.y, p.y), std::max(box.hi.z, p.z)};
    }
    return box;
}

FixTree::FixTree(std::span<const GeoPosition> positions) : positions_(positions) {
    points_.reserve(positions.size());
    reduced_.reserve(positions.size());
    for (const GeoPosition& p : positions) {
        points_.push_back(earth_centred(p));
        reduced_.push_back(reduced_latitude(p.latitude));
    }
    if (!positions.empty()) {
        // Halving n fixes down to single leaves makes exactly 2n - 1 nodes, so nodes_ never
        // reallocates during the build.
        nodes_.reserve(2 * positions.size());
        build(0, static_cast<int32_t>(positions.size()) - 1);
    }
}

// The slot is taken before the recursion, so a parent always precedes its children and the first
// call yields node 0 as the root. For lo = 0 and hi = 4, mid is 2: the left child holds 0..2 and
// the right child holds 3..4.
int32_t FixTree::build(int32_t lo, int32_t hi) {
    const auto id = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
    TreeNode node;
    node.lo = lo;
    node.hi = hi;
    if (lo == hi) {
        node.box = {points_[static_cast<size_t>(lo)], points_[static_cast<size_t>(lo)]};
    } else {
        const int32_t mid = lo + (hi - lo) / 2;
        node.left = build(lo, mid);
        node.right = build(mid + 1, hi);
        // These references are taken only after both children are built; no later emplace_back
        // runs before node is stored.
        const Box3& a = nodes_[static_cast<size_t>(node.left)].box;
        const Box3& b = nodes_[static_cast<size_t>(node.right)].box;
        node.box.lo = {std::min(a.lo.x, b.lo.x), std::min(a.lo.y, b.lo.y), std::min(a.lo.z, b.lo.z)};
        node.box.hi = {std::max(a.hi.x, b.hi.x), std::max(a.hi.y, b.hi.y), std::max(a.hi.z, b.hi.z)};
        const double dx = node.box.hi.x - node.box.lo.x;
        const double dy = node.box.hi.y - node.box.lo.y;
        const double dz = node.box.hi.z - node.box.lo.z;
        node.size = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    nodes_[static_cast<size_t>(id)] = node;
    return id;
}

}  // namespace zk::contest
