/*
 * Turns a selection of track positions into the data behind the vario, glide and polar views, and
 * builds the texts those views print. build_view first picks one altitude per position with
 * view_altitudes. For the polar view it pairs positions a fixed number of points apart. For vario
 * and glide, resample gives one altitude and one cumulative distance per second, build_view
 * differences them over the configured interval, and keep_extremes records the largest and
 * smallest values with their seconds. column_values narrows a per-second series to a column count,
 * and the format_ functions print times decoded from timestamps.
 */
#include "analysis/stats/flight_views.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/geodesy/distance.h"
#include "core/geodesy/time_base.h"
#include "analysis/stats/format_text.h"
#include "core/model/rates.h"

namespace zk {

namespace {

// Altitude and cumulative distance at every second from the first position.
bool resample(std::span<const TrackPoint> points, const std::vector<double>& altitude, uint32_t span_s,
              std::vector<double>& alt_at, std::vector<double>& dist_at) {
    // Index s holds second s after the first position, so span_s + 1 slots cover seconds 0 through
    // span_s inclusive; dist_at[0] stays 0.
    alt_at.assign(span_s + 1, 0.0);
    dist_at.assign(span_s + 1, 0.0);
    const uint32_t first = points.front().time;
    double walked = 0.0;
    alt_at[0] = altitude[0];
    for (size_t i = 1; i < points.size(); ++i) {
        const uint32_t step = points[i].time - points[i - 1].time;
        // A repeated timestamp gives step 0, and a backwards one wraps the unsigned subtraction to
        // a huge step beyond span_s; either way the whole resample fails and build_view reports
        // "Time error".
        if (step == 0 || step > span_s) {
            return false;
        }
        const double leg = step_metres(points[i - 1], points[i]);
        const uint32_t from = points[i - 1].time - first;
        const uint32_t to = std::min(points[i].time - first, span_s);
        // Linear interpolation inside one leg: for a 4 s leg starting at second 10, seconds 11 to
        // 14 get fractions 0.25, 0.5, 0.75 and 1.0 of the altitude change, and of the leg length
        // added to the distance walked so far.
        for (uint32_t s = from + 1; s <= to; ++s) {
            const double f = static_cast<double>(s - from) / step;
            alt_at[s] = altitude[i - 1] + f * (altitude[i] - altitude[i - 1]);
            dist_at[s] = walked + f * leg;
        }
        walked += leg;
    }
    return true;
}

// A tie never replaces an extreme, so each extreme keeps the earliest second it occurs at; if the
// first value is already an extreme, that second field keeps its prior value (0 in a fresh
// series). An empty series gets both extremes 0.
void keep_extremes(SecondSeries& series) {
    series.maximum = series.minimum = series.values.empty() ? 0.0 : series.values[0];
    for (size_t s = 1; s < series.values.size(); ++s) {
        if (series.values[s] > series.maximum) {
            series.maximum = series.values[s];
            series.maximum_second = static_cast<int>(s);
        }
        if (series.values[s] < series.minimum) {
            series.minimum = series.values[s];
            series.minimum_second = static_cast<int>(s);
        }
    }
}

}  // namespace

// Only spaces are trimmed, then nothing but decimal digits is accepted, at most 9 so atoi cannot
// overflow int: "  30 " gives 30, while "0", "-5", "3a" and a blank text give -1.
int parse_view_interval(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) {
        return -1;
    }
    const std::string digits = text.substr(begin, end - begin + 1);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const int value = std::atoi(digits.c_str());
    return value > 0 ? value : -1;
}

// A single non-zero pressure altitude switches every point to pressure altitude; otherwise
// gps_altitude is scaled by 0.1, so 12345 becomes 1234.5.
std::vector<double> view_altitudes(std::span<const TrackPoint> points) {
    const bool pressure = std::any_of(points.begin(), points.end(),
                                      [](const TrackPoint& p) { return p.pressure_altitude != 0; });
    std::vector<double> out;
    out.reserve(points.size());
    for (const TrackPoint& p : points) {
        out.push_back(pressure ? static_cast<double>(p.pressure_altitude) : p.gps_altitude * 0.1);
    }
    return out;
}

// Every failure is returned as view.error with the data left empty; the checks run in order: no
// positions, one position, then the check of the chosen kind.
ViewData build_view(std::span<const TrackPoint> points, ViewKind kind, const ViewIntervals& intervals) {
    ViewData view;
    if (points.empty()) {
        view.error = "No positions selected";
        return view;
    }
    if (points.size() < 2) {
        view.error = "Less than 2 positions selected";
        return view;
    }
    const std::vector<double> altitude = view_altitudes(points);
    if (kind == ViewKind::kPolar) {
        const size_t step = static_cast<size_t>(intervals.polar_points);
        // Each polar point compares a position with the one step points earlier, so more than step
        // positions are needed: with step 1 and 5 positions there are at most 4 points.
        if (points.size() <= step) {
            view.error = format_text("Position count less than the polar interval (%d)", intervals.polar_points);
            return view;
        }
        for (size_t i = step; i < points.size(); ++i) {
            // Times are widened to int64 before subtracting, so a backwards pair gives a negative
            // dt instead of a wrapped one.
            const double dt = static_cast<double>(int64_t{points[i].time} - int64_t{points[i - step].time});
            if (dt == 0.0) {
                continue;  // no time passed: no speed to plot
            }
            // Metres per second times 3.6 gives km/h, e.g. 100 m in 10 s is 36 km/h; the climb is
            // altitude change per second.
            view.polar.push_back({step_metres(points[i - step], points[i]) / dt * 3.6,
                                  (altitude[i] - altitude[i - step]) / dt});
        }
        return view;
    }
    const int interval = kind == ViewKind::kVario ? intervals.vario_s : intervals.glide_s;
    const int64_t span_s = int64_t{points.back().time} - int64_t{points.front().time};
    // The span must exceed the interval: with interval 20 a 20 s track is rejected, and a 21 s
    // track yields values only at seconds 20 and 21.
    if (span_s <= interval) {
        view.error = format_text(kind == ViewKind::kVario ? "Flight time less than the climb rate interval (%d s)"
                                                    : "Flight time less than the glide rate interval (%d s)",
                            interval);
        return view;
    }
    std::vector<double> alt_at;
    std::vector<double> dist_at;
    if (!resample(points, altitude, static_cast<uint32_t>(span_s), alt_at, dist_at)) {
        view.error = "Time error";
        return view;
    }
    SecondSeries& series = view.series;
    series.first_time = points.front().time;
    series.values.assign(alt_at.size(), 0.0);
    // Seconds before the first full interval stay 0. Vario divides the climb by the interval (30 m
    // over 20 s is 1.5 m/s); glide divides it by the distance covered, and zero distance gives 0
    // instead of a division by zero.
    for (size_t j = static_cast<size_t>(interval); j < alt_at.size(); ++j) {
        const double climb = alt_at[j] - alt_at[j - interval];
        if (kind == ViewKind::kVario) {
            series.values[j] = climb / interval;
        } else {
            const double along = dist_at[j] - dist_at[j - interval];
            series.values[j] = along == 0.0 ? 0.0 : climb / along;
        }
    }
    keep_extremes(series);
    // A nearly flat vario series is widened by 0.05 on each side: extremes 1.50 and 1.52 become
    // 1.45 and 1.57, a range of at least 0.1.
    if (kind == ViewKind::kVario && series.maximum - series.minimum < 0.1) {
        series.maximum += 0.05;
        series.minimum -= 0.05;
    }
    return view;
}

// A non-positive column count, or no more values than columns, returns the input unchanged.
// Otherwise column c covers indices c*n/columns up to (c+1)*n/columns, with at least one value
// each: 10 values in 4 columns take 0–1, 2–4, 5–6 and 7–9, and keep each range's maximum.
std::vector<double> column_values(const std::vector<double>& values, int columns) {
    if (columns <= 0 || values.size() <= static_cast<size_t>(columns)) {
        return values;
    }
    std::vector<double> out(static_cast<size_t>(columns));
    const size_t n = values.size();
    for (size_t c = 0; c < out.size(); ++c) {
        const size_t from = c * n / out.size();
        const size_t to = std::max(from + 1, (c + 1) * n / out.size());
        out[c] = *std::max_element(values.begin() + static_cast<std::ptrdiff_t>(from),
                                   values.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return out;
}

// Only hour, minute and second of the decoded timestamp are printed; the date is dropped.
std::string format_extreme(uint32_t timestamp, double value, bool maximum) {
    const SystemTime t = date_from_timestamp(timestamp);
    return format_text(maximum ? "%02d:%02d:%02d:  %.2f (max)" : "%02d:%02d:%02d:  %.2f (min)", int{t.hour},
                  int{t.minute}, int{t.second}, value);
}

std::string format_vario_cursor(uint32_t timestamp, double value, double at_cursor) {
    const SystemTime t = date_from_timestamp(timestamp);
    return format_text("%02d:%02d:%02d   %.2f m/s  (%.2f)", int{t.hour}, int{t.minute}, int{t.second}, value, at_cursor);
}

std::string format_glide_cursor(uint32_t timestamp, double value, double at_cursor) {
    const SystemTime t = date_from_timestamp(timestamp);
    return format_text("%02d:%02d:%02d   %.2f  (%.2f)", int{t.hour}, int{t.minute}, int{t.second}, value, at_cursor);
}

std::string format_polar_cursor(double speed_kmh, double climb_ms) {
    return format_text("%.2f Km/h,  %.2f m/s", speed_kmh, climb_ms);
}

}  // namespace zk
