// The geometry of the track view: positions projected to metres, then scaled
// into a picture with one scale for both axes, north up, centred.
#pragma once

#include <span>
#include <vector>

#include "core/model/track_point.h"

namespace zk::gui {

struct ProjectedTrack {
    std::vector<double> x, y;  // metres east and north
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;  // bounds with a 5 % margin on each side
};

// Projects on the central meridian halfway between the smallest and largest longitude.
ProjectedTrack project_track(std::span<const TrackPoint> points);

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// Pixel of every position in a width x height picture, rounded to the nearest pixel.
std::vector<PixelPoint> track_pixels(const ProjectedTrack& track, int width, int height);

}  // namespace zk::gui
