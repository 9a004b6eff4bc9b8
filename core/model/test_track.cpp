/*
 * Builds a synthetic track of four joined arcs laid out in UTM zone 32 band V, one fix per second,
 * and installs it as the current track log as if it had been read from a file.
 */
#include "core/model/test_track.h"

#include <cmath>

#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "core/app/app.h"
#include "core/model/track_install.h"

namespace zk {

namespace {

constexpr double kSmallRadius = 1200.0;
constexpr double kSmallStep = 0.00892648348196;
constexpr double kLargeRadius = 2154.10196625;
constexpr double kLargeStep = 0.0033474313057;

void add(std::vector<TrackPoint>& points, double easting, double northing) {
    const UtmPosition utm{easting, northing, 32, 'V'};
    GeoPosition geo;
    geo_from_utm(utm, geo);
    const int i = static_cast<int>(points.size());
    TrackPoint p;
    // Only the first fix opens a segment, so all four arcs form one segment.
    p.flags = i == 0 ? kSegmentStart : 0;
    p.time = 122400U + static_cast<uint32_t>(i);
    p.latitude = radians_to_semicircles(geo.latitude);
    p.longitude = radians_to_semicircles(geo.longitude);
    // The value is in decimetres, so the altitude swings between 700 m and 1700 m along a slow
    // sine.
    p.gps_altitude = static_cast<int32_t>(12000.0 + 5000.0 * std::sin(0.003 * i));
    p.pressure_altitude = 0;
    points.push_back(p);
}

}  // namespace

std::vector<TrackPoint> make_test_track() {
    std::vector<TrackPoint> points;
    points.reserve(kTestTrackCount);
    // Four arcs joined end to end; "backwards" walks the angle down to 0.
    for (int k = 0; k < 300; ++k) {
        const double a = k * kSmallStep;
        add(points, 498500.0 + kSmallRadius * std::sin(a), 6660000.0 - kSmallRadius * std::cos(a));
    }
    // k counts down, so this arc runs back to angle 0. The four loops add 300, 800, 800 and 301
    // fixes, 2201 in all.
    for (int k = 799; k >= 0; --k) {
        const double a = k * kLargeStep;
        add(points, 500000.0 - kLargeRadius * std::sin(a), 6663000.0 + kLargeRadius * std::cos(a));
    }
    for (int k = 0; k < 800; ++k) {
        const double a = k * kLargeStep;
        add(points, 500000.0 + kLargeRadius * std::sin(a), 6663000.0 + kLargeRadius * std::cos(a));
    }
    for (int k = 300; k >= 0; --k) {
        const double a = k * kSmallStep;
        add(points, 501500.0 - kSmallRadius * std::sin(a), 6660000.0 - kSmallRadius * std::cos(a));
    }
    return points;
}

void install_test_track(App& app) {
    TrackLog& track = app.track;
    // Clearing first drops everything the previous track held before the fields below are set.
    track_clear(track);
    track.points = make_test_track();
    track.source_kind = SourceKind::File;
    track.trusted_download = 0;
    track.utc_times = 0;
    track.has_pressure_altitude = 0;
    track.protocol = 0;
    track.comp_id = -1;
    track.civl_id = -1;
    track.download_time = system_time_now();
    // Unlike install_job_track, which posts its refresh, this redraws the view directly.
    app.ui->refresh_view(kViewTrackLog);
}

}  // namespace zk
