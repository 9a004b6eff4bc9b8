// The filters on real flights from many recorders: nothing plausible is lost.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/filters/gap_split.h"
#include "analysis/filters/speed_analysis.h"
#include "core/model/time_order.h"
#include "analysis/filters/vario_filter.h"
#include "core/geodesy/distance.h"
#include "core/geodesy/units.h"

namespace zk {
namespace {

// Just the B records: time, latitude, longitude and GNSS altitude. The day
// number is taken from the times themselves (a step back of more than 12 hours
// is a new day).
std::vector<TrackPoint> read_fixes(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<TrackPoint> points;
    std::string line;
    uint32_t day = 0;
    uint32_t previous = 0;
    const auto number = [&line](std::size_t at, std::size_t n) { return std::stoi(line.substr(at, n)); };
    constexpr double kToSemicircles = 2147483648.0 / 180.0;
    while (std::getline(in, line)) {
        if (line.size() < 35 || line[0] != 'B' || line[24] != 'A') {
            continue;
        }
        const uint32_t seconds = static_cast<uint32_t>(number(1, 2) * 3600 + number(3, 2) * 60 + number(5, 2));
        if (!points.empty() && seconds + 43200 < previous) {
            day += 86400;
        }
        previous = seconds;
        double lat = number(7, 2) + number(9, 5) / 60000.0;
        double lon = number(15, 3) + number(18, 5) / 60000.0;
        lat = line[14] == 'S' ? -lat : lat;
        lon = line[23] == 'W' ? -lon : lon;
        TrackPoint p;
        p.time = 1000000000 + day + seconds;
        p.latitude = static_cast<int32_t>(std::lround(lat * kToSemicircles));
        p.longitude = static_cast<int32_t>(std::lround(lon * kToSemicircles));
        p.gps_altitude = number(30, 5) * 10;
        points.push_back(p);
    }
    return points;
}

TEST(RealFlights, FiltersKeepNearlyEveryFix) {
    const std::filesystem::path folder = std::filesystem::path(ZK_SHARED_DIR) / "flights";
    int flights = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".igc") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const auto fixes = read_fixes(entry.path());
        ASSERT_GT(fixes.size(), 100U);
        ++flights;

        // This recorder writes each fix several times with the same time; the
        // vario filter drops such repeats by its rule (no time between them).
        const bool repeats_positions = entry.path().filename() == "dup-fixes.igc";
        auto speed = fixes;
        speed_analysis_filter(speed);
        EXPECT_GE(speed.size() * 100, fixes.size() * 99) << "speed analysis kept " << speed.size();
        auto vario = fixes;
        vario_filter(vario, 20);
        if (!repeats_positions) {
            EXPECT_GE(vario.size() * 100, fixes.size() * 99) << "vario filter kept " << vario.size();
        }
        auto ordered = fixes;
        EXPECT_EQ(remove_bad_timestamps(ordered), static_cast<int>(fixes.size()));
        TrackPartTable parts;
        find_track_parts(fixes, 1200, parts);
        EXPECT_EQ(parts.count, entry.path().filename() == "discontinuity.igc" ? 2 : 1);
    }
    EXPECT_EQ(flights, 28);
}

double total_metres(const std::vector<TrackPoint>& points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        double metres = 0.0;
        if (geo_distance(semicircles_to_radians(points[i - 1].latitude, points[i - 1].longitude),
                         semicircles_to_radians(points[i].latitude, points[i].longitude), metres) == 0) {
            total += metres;
        }
    }
    return total;
}

// Fixes repeated with the same time have no speed: they neither vote for the
// threshold nor count as jumps, so the flight keeps its distance.
TEST(RealFlights, RepeatedFixesKeepTheFlightsDistance) {
    const auto fixes = read_fixes(std::filesystem::path(ZK_SHARED_DIR) / "flights" / "dup-fixes.igc");
    std::vector<TrackPoint> once;  // the same track with its repeated fixes removed
    for (const TrackPoint& p : fixes) {
        if (once.empty() || p.time != once.back().time) once.push_back(p);
    }
    ASSERT_LT(once.size() * 3, fixes.size());
    auto filtered = fixes;
    speed_analysis_filter(filtered);
    auto filtered_once = once;
    speed_analysis_filter(filtered_once);
    const double expected = total_metres(filtered_once);
    EXPECT_GT(expected, 60000.0);
    EXPECT_NEAR(total_metres(filtered), expected, expected * 0.02);
}

}  // namespace
}  // namespace zk
