/*
 * Turns track positions into pixel coordinates in two steps. project_track converts each position
 * from semicircles to radians and projects it with a local transverse Mercator on the meridian
 * midway between the smallest and largest longitude. It then records the bounds, widened by a
 * margin. track_pixels fits those bounds into the picture with one scale, centres the unused room
 * and flips y so that north is up.
 */
#include "shell/gui/track_picture.h"

#include <algorithm>
#include <cmath>

#include "core/geodesy/utm.h"

namespace zk::gui {

namespace {

// The fraction of each span added on both sides; a track 1000 m wide gets bounds 50 m beyond its
// extremes.
constexpr double kMargin = 0.05;

}  // namespace

ProjectedTrack project_track(std::span<const TrackPoint> points) {
    ProjectedTrack out;
    // Empty input gives empty vectors and all-zero bounds, for which track_pixels returns no
    // pixels.
    if (points.empty()) {
        return out;
    }
    const auto [lo, hi] = std::minmax_element(points.begin(), points.end(), [](const auto& a, const auto& b) {
        return a.longitude < b.longitude;
    });
    const double central = (semicircles_to_radians(lo->longitude) + semicircles_to_radians(hi->longitude)) / 2.0;
    out.x.resize(points.size());
    out.y.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        tm_project_local(semicircles_to_radians(points[i].latitude, points[i].longitude), central, out.x[i], out.y[i]);
    }
    const auto [min_x, max_x] = std::minmax_element(out.x.begin(), out.x.end());
    const auto [min_y, max_y] = std::minmax_element(out.y.begin(), out.y.end());
    const double margin_x = (*max_x - *min_x) * kMargin;
    const double margin_y = (*max_y - *min_y) * kMargin;
    out.min_x = *min_x - margin_x;
    out.max_x = *max_x + margin_x;
    out.min_y = *min_y - margin_y;
    out.max_y = *max_y + margin_y;
    return out;
}

std::vector<PixelPoint> track_pixels(const ProjectedTrack& track, int width, int height) {
    const double span_x = track.max_x - track.min_x;
    const double span_y = track.max_y - track.min_y;
    // A width of 100 gives a room of 99, so the far edge lands on pixel 99; sizes of 0 or less
    // give a room of 0.
    const double room_x = std::max(width - 1, 0);
    const double room_y = std::max(height - 1, 0);
    // One scale for both axes; a track without extent in one direction uses the other.
    double scale = 1.0;
    if (span_x > 0 && span_y > 0) {
        // Example: spans of 1000 by 500 m in a room of 199 by 199 give scales 0.199 and 0.398. The
        // smaller one, 0.199, fits both, and offset_y = (199 − 99.5) / 2 = 49.75 centres the track
        // vertically.
        scale = std::min(room_x / span_x, room_y / span_y);
    } else if (span_x > 0) {
        scale = room_x / span_x;
    } else if (span_y > 0) {
        scale = room_y / span_y;
    }
    // With a single position both spans are 0 and the scale stays 1, so the offsets put the point
    // at room / 2; for a width of 480 that is 239.5, which rounds to 240.
    const double offset_x = (room_x - span_x * scale) / 2.0;
    const double offset_y = (room_y - span_y * scale) / 2.0;
    std::vector<PixelPoint> out(track.x.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].x = static_cast<int>(std::lround(offset_x + (track.x[i] - track.min_x) * scale));
        // y is measured down from max_y, so larger northings get smaller rows.
        out[i].y = static_cast<int>(std::lround(offset_y + (track.max_y - track.y[i]) * scale));
    }
    return out;
}

}  // namespace zk::gui
