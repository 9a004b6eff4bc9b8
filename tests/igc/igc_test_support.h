// Shared helpers of the IGC tests: small tracks, files and folders, peers.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/track_point.h"

namespace zk::igc_test {

inline std::string shared_flight(const std::string& name) { return std::string(ZK_SHARED_DIR) + "/flights/" + name; }

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A fresh folder under the build tree, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/zk-igc-XXXXXX";
        path_ = ::mkdtemp(pattern.data());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

struct CommandResult {
    int exit_code = -1;
    std::string output;
};

// Runs a shell command and collects its standard output.
inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool program_available(const std::string& name) {
    return run_command("command -v " + name + " >/dev/null 2>&1 && echo yes").output == "yes\n";
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A track with every field in use: both hemispheres, midnight, a negative pressure
// altitude, a negative GNSS altitude, depth values for ENL.
inline std::vector<TrackPoint> sample_track() {
    std::vector<TrackPoint> points;
    const uint32_t start = 639100600;  // 2010-04-01 23:56:40: the track crosses midnight
    for (int i = 0; i < 40; ++i) {
        TrackPoint p;
        p.flags = i == 0 ? kSegmentStart : 0;
        p.time = start + static_cast<uint32_t>(i * 20);
        p.latitude = (i % 2 == 0 ? 1 : -1) * (566721531 + i * 9001);
        p.longitude = (i % 3 == 0 ? -1 : 1) * (245482634 + i * 12345);
        p.gps_altitude = i == 5 ? -37 : 12340 + i * 17;
        p.pressure_altitude = i == 6 ? -12 : 1200 + i;
        p.depth = static_cast<float>(i) * 0.5F;
        points.push_back(p);
    }
    return points;
}

}  // namespace zk::igc_test
