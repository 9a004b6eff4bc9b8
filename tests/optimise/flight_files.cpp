/*
 * Finds the .igc flight logs in the shared test folder and reads each log's B-record lines into
 * TrackPoints by fixed column positions. shared_flight_files returns the sorted paths, and
 * read_b_records parses one path at a time. The two functions share no state.
 */
#include "tests/optimise/flight_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zk::testing {

std::vector<std::string> shared_flight_files() {
    std::vector<std::string> files;
    const std::filesystem::path folder = std::filesystem::path(ZK_SHARED_DIR) / "flights";
    std::error_code error;
    // The error_code overload stops iterating instead of throwing, so a missing folder gives an
    // empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".igc") {
            files.push_back(entry.path().string());
        }
    }
    // Sorting makes the order independent of directory iteration order.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

int number(const std::string& text, size_t from, size_t width) {
    // atoi returns 0 for a field that holds no digits, so a malformed field reads as zero rather
    // than failing.
    return std::atoi(text.substr(from, width).c_str());
}

int32_t to_semicircles(int degrees, int milliminutes, bool negative) {
    // The minutes field holds thousandths of a minute, so dividing by 60000 gives degrees;
    // 2^31/180 converts degrees to semicircles. For example, 46°30.000' gives 46.5 × 11930464.7 ≈
    // 554766609.
    const double value = (degrees + milliminutes / 60000.0) * (2147483648.0 / 180.0);
    return static_cast<int32_t>(std::lround(negative ? -value : value));
}

}  // namespace

std::vector<TrackPoint> read_b_records(const std::string& path) {
    std::vector<TrackPoint> points;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    uint32_t day_offset = 0;
    uint32_t last_of_day = 0;
    while (std::getline(in, line)) {
        // Lines shorter than 35 characters cannot hold every field read below.
        if (line.size() < 35 || line[0] != 'B') {
            continue;
        }
        const uint32_t of_day = number(line, 1, 2) * 3600 + number(line, 3, 2) * 60 + number(line, 5, 2);
        // A fall of more than 12 hours counts as crossing midnight. For example, 23:59:50 (86390)
        // followed by 00:00:05 (5) gives 5 + 43200 < 86390, so the second fix gets 86405.
        if (!points.empty() && of_day + 43200 < last_of_day) {
            day_offset += 86400;
        }
        last_of_day = of_day;
        TrackPoint p;
        p.time = 1000000000U + day_offset + of_day;
        p.latitude = to_semicircles(number(line, 7, 2), number(line, 9, 5), line[14] == 'S');
        p.longitude = to_semicircles(number(line, 15, 3), number(line, 18, 5), line[23] == 'W');
        p.pressure_altitude = number(line, 25, 5);
        // The file gives metres, and the ×10 stores decimetres.
        p.gps_altitude = number(line, 30, 5) * 10;
        points.push_back(p);
    }
    return points;
}

}  // namespace zk::testing
