// CTR output: OpenAir text (with arcs, without arcs, commented), GPX tracks
// and the Google Maps script.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/model/ctr.h"
#include "core/model/system_time.h"
#include "core/model/waypoint.h"

namespace zk::airspace {

// Gives the polygon of a CTR (number as the caller counts); -1 on failure.
using PolygonSource = std::function<int(const Ctr& ctr, int ctr_number, std::vector<Waypoint>& points)>;

// "%d:%02d:%02d %c  %d:%02d:%02d %c", rounded to the nearest second.
std::string openair_position(double latitude, double longitude);

// The file form with arcs: every CTR given, a blank line between them.
std::string format_openair(std::span<const Ctr> ctrs);
// The file form with each outline replaced by its polygon (CTR number 0).
// Returns 0, or -1 when an approximation failed (text is then empty).
int format_openair_polygons(std::span<const Ctr> ctrs, const PolygonSource& polygon, std::string& text);
// One CTR in the commented form the Edit CTR dialog shows.
std::string format_openair_commented(const Ctr& ctr);

// One GPX track per CTR. Returns 0, or -1 when an approximation failed.
int format_ctr_gpx(std::span<const Ctr> ctrs, const PolygonSource& polygon, const SystemTime& now,
                   std::string& text);

// The Google Maps script. Returns 0, or -1 when an approximation failed.
int format_ctr_google(std::span<const Ctr> ctrs, const PolygonSource& polygon, std::string& text);

// The Encoded Polyline Algorithm Format of the points (latitude first).
std::string encode_polyline(std::span<const Waypoint> points);

}  // namespace zk::airspace
