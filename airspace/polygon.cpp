/*
 * Turns a CTR outline into a closed ring of waypoints. Each segment is walked in a plane around
 * its centre: points and arc steps are offered to a PointCollector that keeps a point only when it
 * lies at least 100 m from the last kept one, while an outline that starts with a full circle is
 * built from evenly spaced points instead. approximate_ctr converts the ring to semicircle
 * waypoints with generated names, install_polygon_track copies them into a track log, and
 * ctr_polygon ties both to the app's settings, clock and track.
 */
#include "airspace/polygon.h"

#include <cmath>
#include <numbers>

#include "core/app/app.h"
#include "core/geodesy/distance.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "core/model/system_time.h"

namespace zk::airspace {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMinimumSpacing = 100.0;  // metres between kept points
constexpr double kDeg = kPi / 180.0;

GeoPosition radians_of(double lat_deg, double lon_deg) { return {lat_deg * kDeg, lon_deg * kDeg}; }

// Points around a centre in the centre's UTM plane.
class CentrePlane {
public:
    // Angles given to at are mathematical: 0 points along easting, pi/2 along northing, rising
    // counterclockwise; the radius is in plane metres.
    CentrePlane(double lat_deg, double lon_deg) {
        utm_from_geo(radians_of(lat_deg, lon_deg), centre_);
    }
    GeoPosition at(double radius, double angle) const {
        UtmPosition p = centre_;
        p.easting += radius * std::cos(angle);
        p.northing += radius * std::sin(angle);
        GeoPosition geo;
        geo_from_utm(p, geo);
        return geo;
    }

private:
    UtmPosition centre_;
};

// Mathematical angle [rad] of a bearing [deg].
double angle_of_bearing(double bearing) { return (bearing >= 270.0 ? 450.0 - bearing : 90.0 - bearing) * kDeg; }

int step_count(double sweep, double segment_error, double r_max) {
    // A step of theta radians leaves a chord whose sagitta is about r*theta^2/8, so
    // sqrt(8*error/r) is the largest step within the error. Example: r 5000 m, error 10 m gives
    // 0.1265 rad; a quarter turn gives quotient 12.42, so 13 steps. Sweeps below one step, NaN and
    // huge counts fall back to 2.
    const double quotient = sweep / std::sqrt(8.0 * segment_error / r_max);
    if (!(quotient >= 1.0) || quotient > 1e7) return 2;
    return static_cast<int>(std::floor(quotient)) + 1;
}

class PointCollector {
public:
    explicit PointCollector(std::vector<GeoPosition>& out) : out_(out) { out_.reserve(100); }

    // The first point is always kept; a point whose distance cannot be computed is dropped.
    void candidate(const GeoPosition& p) {
        if (out_.empty()) {
            out_.push_back(p);
            return;
        }
        double d = 0.0;
        if (geo_distance(out_.back(), p, d) != 0) return;
        if (d >= kMinimumSpacing) out_.push_back(p);
    }

private:
    std::vector<GeoPosition>& out_;
};

void walk_arc_by_angles(const CtrSegment& s, double start_bearing, double end_bearing, char direction,
                        double segment_error, PointCollector& points) {
    const CentrePlane plane(s.latitude, s.longitude);
    const double r = s.radius;
    // The sweep is the clockwise turn from start to end bearing; '+' walks it clockwise, '-' walks
    // 360 - sweep counterclockwise. Example: 90 to 180 gives 90 degrees for '+', 270 for '-';
    // equal bearings give no turn for '+' but a full circle for '-'.
    double sweep = end_bearing - start_bearing;
    if (sweep < 0.0) sweep += 360.0;
    const double d = (direction == '+' ? sweep : 360.0 - sweep) * kDeg;
    const int n = step_count(d, segment_error, r);
    // Clockwise in bearings is decreasing mathematical angle, hence the negative step for '+'.
    const double step = direction == '+' ? -d / n : d / n;
    // Bearing 0 maps to pi/2 and 90 to 0; from 270 on 450 - bearing keeps the result within (-pi,
    // pi], e.g. 300 gives 150 degrees.
    const double a1 = angle_of_bearing(start_bearing);
    for (int j = 0; j <= n; ++j) {
        // The last point comes straight from the end bearing, so accumulated step rounding does
        // not shift it.
        const double angle = j == n ? angle_of_bearing(end_bearing) : a1 + j * step;
        points.candidate(plane.at(r, angle));
    }
}

// Angle of a point around the centre in the local transverse Mercator plane.
double local_angle(double x, double y, double r) {
    // asin covers only -pi/2..pi/2, so points with x < 0 are mirrored to pi - alpha or -(alpha +
    // pi), giving (-pi, pi]; the clamp keeps rounding from pushing |y/r| above 1.
    if (r <= 0.0) return 0.0;
    const double ratio = std::fmax(-1.0, std::fmin(1.0, y / r));
    const double alpha = std::asin(ratio);
    if (x >= 0.0) return alpha;
    return alpha >= 0.0 ? kPi - alpha : -(alpha + kPi);
}

void walk_arc_by_ends(const CtrSegment& s, double segment_error, PointCollector& points) {
    const GeoPosition centre = radians_of(s.latitude, s.longitude);
    const GeoPosition start = radians_of(s.start_latitude, s.start_longitude);
    const GeoPosition end = radians_of(s.end_latitude, s.end_longitude);
    double cx = 0.0, cy = 0.0, sx = 0.0, sy = 0.0, ex = 0.0, ey = 0.0;
    tm_project_local(centre, centre.longitude, cx, cy);
    tm_project_local(start, centre.longitude, sx, sy);
    tm_project_local(end, centre.longitude, ex, ey);
    const double r1 = std::hypot(sx - cx, sy - cy);
    const double r2 = std::hypot(ex - cx, ey - cy);
    const double a1 = local_angle(sx - cx, sy - cy, r1);
    const double a2 = local_angle(ex - cx, ey - cy, r2);
    // d is the counterclockwise turn from start to end in [0, 2pi); '+' takes its complement, so
    // equal angles with '+' give a full turn.
    double d = a2 - a1;
    if (d < 0.0) d += 2.0 * kPi;
    if (s.direction == '+') d = 2.0 * kPi - d;
    const double r_max = std::fmax(r1, r2);
    const int n = r_max > 0.0 ? step_count(d, segment_error, r_max) : 2;
    const double step = s.direction == '+' ? -d / n : d / n;
    const CentrePlane plane(s.latitude, s.longitude);
    for (int j = 0; j <= n; ++j) {
        if (j == 0) {
            points.candidate(start);
        } else if (j == n) {
            points.candidate(end);
        } else {
            // Inner points interpolate the radius linearly from the start distance to the end
            // distance; the given end points are used unchanged at j = 0 and j = n.
            points.candidate(plane.at(r1 + j * (r2 - r1) / n, a1 + j * step));
        }
    }
}

bool is_full_turn(const CtrSegment& s) {
    return s.kind == kCtrCircle || (s.kind == kCtrArcByAngles && std::fabs(s.start_bearing) < 1e-6 &&
                                    std::fabs(s.end_bearing - 360.0) < 1e-6);
}

void circle_points(const CtrSegment& s, double segment_error, std::vector<GeoPosition>& out) {
    const double r = s.radius;
    // Example: r 5000 m, error 10 m gives 2.22 * 22.36 = 49.6, so 50 steps and 51 points, the last
    // at angle 0 closing the ring; these points skip the 100 m spacing test.
    int n = static_cast<int>(std::lround(std::sqrt(r / segment_error) * 2.22));
    if (n < 8) n = 8;
    const CentrePlane plane(s.latitude, s.longitude);
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) out.push_back(plane.at(r, k == n ? 0.0 : k * 2.0 * kPi / n));
}

}  // namespace

void ctr_point_name(int ctr_number, int point_index, char (&name)[7]) {
    // Negative inputs count as 0.
    const int n = ctr_number < 0 ? 0 : ctr_number;
    const int i = point_index < 0 ? 0 : point_index;
    name[0] = 'C';
    // Two letters encode the CTR number modulo 676 and three the point index modulo 17576.
    // Example: CTR 27, point 30 gives "CBBABE".
    name[1] = static_cast<char>('A' + (n / 26) % 26);
    name[2] = static_cast<char>('A' + n % 26);
    name[3] = static_cast<char>('A' + (i / 676) % 26);
    name[4] = static_cast<char>('A' + (i / 26) % 26);
    name[5] = static_cast<char>('A' + i % 26);
    name[6] = '\0';
}

int approximate_ctr(const Ctr& ctr, int ctr_number, int32_t segment_error, uint32_t time,
                    std::vector<Waypoint>& points) {
    points.clear();
    if (ctr.segments.empty()) return -1;
    // Segment errors below 1 m are raised to 1 m.
    const double error = segment_error < 1 ? 1.0 : segment_error;
    std::vector<GeoPosition> ring;
    // When the first segment is a full turn only it is used; the remaining segments are not
    // walked.
    if (is_full_turn(ctr.segments.front())) {
        circle_points(ctr.segments.front(), error, ring);
    } else {
        PointCollector collector(ring);
        for (const CtrSegment& s : ctr.segments) {
            switch (s.kind) {
            case kCtrPoint:
                collector.candidate(radians_of(s.latitude, s.longitude));
                break;
            case kCtrArcByAngles:
                walk_arc_by_angles(s, s.start_bearing, s.end_bearing, s.direction, error, collector);
                break;
            case kCtrCircle:  // a circle inside an outline: one full clockwise turn from north
                walk_arc_by_angles(s, 0.0, 360.0, '+', error, collector);
                break;
            case kCtrArcByEnds:
                walk_arc_by_ends(s, error, collector);
                break;
            default:
                break;
            }
        }
        // The ring is closed by repeating the first point only when the last kept point is more
        // than 100 m away from it.
        if (ring.size() >= 2) {
            double d = 0.0;
            if (geo_distance(ring.back(), ring.front(), d) == 0 && d > kMinimumSpacing) ring.push_back(ring.front());
        }
    }
    // Near the poles the plane gives no position: such points are left out.
    std::erase_if(ring, [](const GeoPosition& p) {
        return !std::isfinite(p.latitude) || !std::isfinite(p.longitude) || std::fabs(p.latitude) > kPi / 2 ||
               std::fabs(p.longitude) > 2 * kPi;
    });
    if (ring.empty()) return -1;
    points.resize(ring.size());
    for (std::size_t k = 0; k < ring.size(); ++k) {
        Waypoint& w = points[k];
        w.latitude = radians_to_semicircles(ring[k].latitude);
        const double lon = std::remainder(ring[k].longitude, 2 * kPi);  // into -pi .. pi
        // A result of exactly pi is moved to -pi, so longitudes lie in [-pi, pi).
        w.longitude = radians_to_semicircles(lon >= kPi ? lon - 2 * kPi : lon);
        w.altitude = 0;
        w.time = time;
        ctr_point_name(ctr_number, static_cast<int>(k), w.id);
    }
    return static_cast<int>(points.size());
}

void install_polygon_track(TrackLog& track, const std::vector<Waypoint>& points) {
    track = TrackLog{};  // every value kept with the track goes back to zero
    track.points.resize(points.size());
    const uint32_t start = points.empty() ? 0 : points.front().time;
    for (std::size_t k = 0; k < points.size(); ++k) {
        TrackPoint& p = track.points[k];
        p.flags = k == 0 ? kSegmentStart : 0;
        // Example: first time 1000 gives 1000, 1005, 1010 for the first three points.
        p.time = start + static_cast<uint32_t>(5 * k);
        p.latitude = points[k].latitude;
        p.longitude = points[k].longitude;
    }
}

int ctr_polygon(App& app, const Ctr& ctr, int ctr_number, std::vector<Waypoint>& points) {
    // A setting below 1 falls back to kDefaultSegmentError (10 m).
    const int32_t error = app.settings.number("CtrSegError");
    const uint32_t now = timestamp_from_date(system_time_now());
    const int count = approximate_ctr(ctr, ctr_number, error < 1 ? kDefaultSegmentError : error, now, points);
    if (count < 0) return -1;
    // The track is replaced only after a successful approximation.
    install_polygon_track(app.track, points);
    return count;
}

}  // namespace zk::airspace
