/*
 * Turns a flight's stored positions into summary figures and the text fields of the statistics
 * dialog. compute_flight_stats resets every figure, then takes times and the altitude range from
 * the positions, sums the step distances and keeps the best 10 s and 60 s windowed speeds and
 * climbs. Step lengths are measured once into back_steps and reused by every window. The format
 * functions only read filled results, so compute_flight_stats must run before
 * format_statistics_fields for its text to mean anything.
 */
#include "analysis/stats/flight_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/geodesy/distance.h"
#include "core/geodesy/time_base.h"
#include "analysis/stats/format_text.h"
#include "core/model/rates.h"
#include "core/model/window_walk.h"

namespace zk {

namespace {

// Converts with date_from_timestamp and prints zero-padded hours, minutes and seconds.
std::string time_of_day(uint32_t timestamp) {
    const SystemTime t = date_from_timestamp(timestamp);
    return format_text("%02d:%02d:%02d", int{t.hour}, int{t.minute}, int{t.second});
}

}  // namespace

void compute_flight_stats(FlightStats& stats) {
    const std::vector<TrackPoint>& p = stats.positions;
    stats.position_count = static_cast<int32_t>(p.size());
    // Every figure is reset first, so an empty track returns all zeros instead of keeping values
    // from an earlier call.
    stats.start_time = stats.finish_time = stats.duration = 0;
    stats.top_speed = stats.best_mean_speed = stats.total_distance = stats.average_speed = 0.0;
    stats.lowest_climb = stats.highest_climb = 0.0;
    stats.minimum_altitude = stats.maximum_altitude = 0;
    if (p.empty()) {
        return;
    }
    stats.start_time = p.front().time;
    stats.finish_time = p.back().time;
    stats.duration = stats.finish_time - stats.start_time;
    // The two starting values lie beyond each other, so the first position that has a height
    // replaces both.
    int32_t lowest_dm = 1000000;
    int32_t highest_dm = -1000000;
    for (const TrackPoint& q : p) {
        // Flagged positions are left out of the altitude range only; they still count for distance
        // and speeds.
        if ((q.flags & kAltitudeMissing) != 0) {
            continue;  // the recorder had no height there
        }
        lowest_dm = std::min(lowest_dm, q.gps_altitude);
        highest_dm = std::max(highest_dm, q.gps_altitude);
    }
    if (lowest_dm > highest_dm) {
        lowest_dm = highest_dm = 0;  // no position with a height at all
    }
    // Heights are divided by ten with positive halves rounded up: 1234 gives 123 and 1235 gives
    // 124.
    stats.minimum_altitude = (lowest_dm + 5) / 10;
    stats.maximum_altitude = (highest_dm + 5) / 10;

    const std::span<const TrackPoint> points(p);
    const int64_t first = p.front().time;
    // The 10 s and 60 s walks from every position cross each step up to 70
    // times: measure each step once.
    const std::vector<ReducedLatitude> reduced = reduced_latitudes(points);
    const std::vector<double> back_steps = back_step_metres(points, reduced);
    for (size_t i = 1; i < p.size(); ++i) {
        stats.total_distance += step_metres(p[i - 1], p[i], reduced[i - 1], reduced[i]);
        const int64_t since_first = int64_t{p[i].time} - first;
        const int index = static_cast<int>(i);
        // A window is taken only once more than 10 s (60 s below) have passed since the first fix,
        // so a fix exactly 10 s in is skipped.
        if (since_first > 10) {
            double speed = 0.0;
            mean_speed_window(points, index, speed, 10, back_steps);
            stats.top_speed = std::max(stats.top_speed, speed);
        }
        if (since_first > 60) {
            double speed = 0.0;
            double climb = 0.0;
            mean_rates_60s(points, index, speed, climb, back_steps);
            stats.best_mean_speed = std::max(stats.best_mean_speed, speed);
            // Both climb extremes start at zero, so the lowest is never above 0 and the highest
            // never below 0.
            stats.lowest_climb = std::min(stats.lowest_climb, climb);
            stats.highest_climb = std::max(stats.highest_climb, climb);
        }
    }
    // Equal first and last times leave nothing to divide by: no average speed.
    stats.average_speed = stats.duration > 0 ? stats.total_distance / stats.duration * 3.6 : 0.0;
    // The clamp keeps the climb figures within -9999 to 9999.
    stats.lowest_climb = std::clamp(stats.lowest_climb, -9999.0, 9999.0);
    stats.highest_climb = std::clamp(stats.highest_climb, -9999.0, 9999.0);
}

StatisticsFields format_statistics_fields(const FlightStats& stats) {
    StatisticsFields f;
    const SystemTime start = date_from_timestamp(stats.start_time);
    f.date = format_text("%4d-%02d-%02d", int{start.year}, int{start.month}, int{start.day});
    f.start = time_of_day(stats.start_time);
    f.finish = time_of_day(stats.finish_time);
    const uint32_t d = stats.duration;
    // Hours are not wrapped at 24: 3725 s gives "1 : 02 : 05".
    f.duration = format_text("%d : %02d : %02d", static_cast<int>(d / 3600), static_cast<int>(d / 60 % 60),
                        static_cast<int>(d % 60));
    f.maximum_height = format_text("%d m", stats.maximum_altitude);
    f.minimum_height = format_text("%d m", stats.minimum_altitude);
    f.best_mean_speed = format_text("%d km/h", static_cast<int>(std::lround(stats.best_mean_speed)));
    f.top_speed = format_text("%d km/h", static_cast<int>(std::lround(stats.top_speed)));
    f.total_distance = format_text("%.1f km", stats.total_distance * 0.001);
    return f;
}

std::vector<std::string> format_optimisation_fields(const DistanceResults& r) {
    const double metres[] = {r.two_points.total,      r.three_points.total,    r.four_points.total,
                             r.five_points.total,     r.out_and_return.distance, r.flat_triangle.distance,
                             r.fai_triangle.distance};
    std::vector<std::string> out;
    for (const double m : metres) {
        // Metres become km with two decimals, so 12340 m gives "12.34".
        out.push_back(format_text("%.2f", m * 0.001));
    }
    return out;
}

std::string closing_rule_text(uint32_t gap_m) {
    // A zero gap means these courses were not computed, so the text says so instead of naming a
    // closing distance.
    if (gap_m == 0) {
        return "not computed: loop flight gap 0";
    }
    return "closed within " + std::to_string(gap_m) + " m";
}

}  // namespace zk
