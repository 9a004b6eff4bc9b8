#include <gtest/gtest.h>

#include <cmath>

#include "core/geodesy/units.h"
#include "shell/gui/track_picture.h"

namespace zk::gui {
namespace {

TrackPoint at(double lat_deg, double lon_deg) {
    TrackPoint p{};
    p.latitude = radians_to_semicircles(lat_deg * kDegreesToRadians);
    p.longitude = radians_to_semicircles(lon_deg * kDegreesToRadians);
    return p;
}

TEST(TrackPicture, NorthUpOneScaleCentredWithMargins) {
    struct Case {
        const char* name;
        std::vector<TrackPoint> points;
        int width, height;
        std::vector<PixelPoint> expected;
    };
    // 5 % margins: the extent spans 1.1 of the track; 200 px * 0.05 / 1.1 = 9.09.
    const Case cases[] = {
        {"north-south line", {at(45.0, 7.0), at(45.01, 7.0)}, 101, 201, {{50, 191}, {50, 9}}},
        {"east-west line", {at(0.0, 7.0), at(0.0, 7.01)}, 201, 101, {{9, 50}, {191, 50}}},
        {"west of east", {at(0.0, 7.01), at(0.0, 7.0)}, 201, 101, {{191, 50}, {9, 50}}},
        // A near-square track (1113 m x 1106 m) in a wide window: the height decides
        // the scale and x is centred: 99.3 px of room on each side.
        {"square in wide window", {at(0.0, 0.0), at(0.01, 0.01)}, 401, 201, {{108, 191}, {292, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectedTrack track = project_track(c.points);
        EXPECT_EQ(track_pixels(track, c.width, c.height), c.expected);
    }
}

TEST(TrackPicture, CentralMeridianIsHalfwayBetweenTheLongitudes) {
    const ProjectedTrack track = project_track(std::vector<TrackPoint>{at(50.0, 10.0), at(50.0, 12.0)});
    ASSERT_EQ(track.x.size(), 2u);
    EXPECT_NEAR(track.x[0], -track.x[1], 1e-6);
    EXPECT_NEAR(track.y[0], track.y[1], 1e-6);
    EXPECT_GT(track.x[1], 70000.0);  // about 71.6 km east of the central meridian
}

TEST(TrackPicture, SinglePointStaysInsideThePicture) {
    const ProjectedTrack track = project_track(std::vector<TrackPoint>{at(1.0, 1.0), at(1.0, 1.0)});
    for (const auto& p : track_pixels(track, 50, 40)) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 50);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.y, 40);
    }
}

}  // namespace
}  // namespace zk::gui
