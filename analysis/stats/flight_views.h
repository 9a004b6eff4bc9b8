// What the vario, glide and polar views draw: pure data, no drawing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

// View intervals, kept while the program runs ("Set intervals").
struct ViewIntervals {
    int vario_s = 20;
    int glide_s = 20;
    int polar_points = 1;
};

// A typed interval: a non-zero whole number, else -1 ("Bad input", caption "Decode input").
int parse_view_interval(const std::string& text);

enum class ViewKind { kVario = 0, kGlide = 1, kPolar = 2 };

// One value per second from the first position (vario in m/s, glide as
// altitude change over distance), with the extremes and their seconds.
struct SecondSeries {
    uint32_t first_time = 0;  // timestamp of second 0
    std::vector<double> values;
    double maximum = 0.0;
    double minimum = 0.0;
    int maximum_second = 0;
    int minimum_second = 0;
};

struct PolarPoint {
    double speed_kmh = 0.0;
    double climb_ms = 0.0;
};

// The result of building a view: an error text (caption "Show vario" etc.)
// or the data.
struct ViewData {
    std::string error;
    SecondSeries series;            // vario and glide
    std::vector<PolarPoint> polar;  // polar
};

// Altitudes in metres: the pressure altitude when any position has a non-zero
// one, else the GPS altitude.
std::vector<double> view_altitudes(std::span<const TrackPoint> points);

ViewData build_view(std::span<const TrackPoint> points, ViewKind kind, const ViewIntervals& intervals);

// With more seconds than columns, each column shows the largest value of the
// seconds it covers; otherwise one value per second.
std::vector<double> column_values(const std::vector<double>& values, int columns);

// The texts of the views.
std::string format_extreme(uint32_t timestamp, double value, bool maximum);
std::string format_vario_cursor(uint32_t timestamp, double value, double at_cursor);
std::string format_glide_cursor(uint32_t timestamp, double value, double at_cursor);
std::string format_polar_cursor(double speed_kmh, double climb_ms);

}  // namespace zk
