// The numbers a pilot reports after a flight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/contest/contest_score.h"
#include "analysis/optimise/distance_results.h"
#include "core/model/track_point.h"

namespace zk {

struct FlightStats {
    std::vector<TrackPoint> positions;  // owned copy of the analysed positions
    int32_t position_count = 0;
    uint32_t start_time = 0;   // seconds since 1989-12-31
    uint32_t finish_time = 0;
    uint32_t duration = 0;     // s
    int32_t minimum_altitude = 0;  // m, from the GPS altitude
    int32_t maximum_altitude = 0;  // m
    double top_speed = 0.0;        // km/h, greatest 10-second mean
    double best_mean_speed = 0.0;  // km/h, greatest 60-second mean
    double total_distance = 0.0;   // m
    double average_speed = 0.0;    // km/h; 0 when the duration is 0
    double lowest_climb = 0.0;     // m/s, 60-second mean, within -9999..9999
    double highest_climb = 0.0;    // m/s
    DistanceResults optimisation;
    int64_t download_time = -1;  // UTC timestamp of a trusted download, else -1
    std::optional<ContestScores> contest;  // the scored courses a logbook file carries, when asked for
};

// Fills every field from stats.positions except the optimisation results.
void compute_flight_stats(FlightStats& stats);

// The fixed fields of the "Flight statistics" dialog.
struct StatisticsFields {
    std::string date;             // "Date (UTC)"
    std::string start;            // "Start / Finish (UTC)"
    std::string finish;
    std::string duration;         // "Duration (hh:mm:ss)"
    std::string maximum_height;   // "Max./ min. height"
    std::string minimum_height;
    std::string best_mean_speed;  // "Max. mean/top speed"
    std::string top_speed;
    std::string total_distance;   // "Total distance"
};
StatisticsFields format_statistics_fields(const FlightStats& stats);

// The seven optimisation results in km, "%.2f", in dialog order: 2, 3, 4 and
// 5 points, out-and-return, triangle, FAI triangle.
std::vector<std::string> format_optimisation_fields(const DistanceResults& results);

// How the out-and-return and triangles of the statistics close: "closed
// within 800 m" for a loop flight gap of 800 m, or why they are not computed.
// The OLC courses use other rules; each dialog names its own.
std::string closing_rule_text(uint32_t gap_m);

}  // namespace zk
