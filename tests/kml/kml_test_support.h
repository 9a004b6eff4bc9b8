// Shared helpers of the KML tests: a scripted user interface with the KML
// dialogs, temporary folders, files, commands and small tracks.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/track_point.h"
#include "core/ui/scripted_ui.h"
#include "tests/common/test_support.h"

namespace zk::kml_test {

// Temporary folders, whole files and peer commands.
using namespace zk::test;

// ScriptedUi with answers for the logbook dialogs.
class KmlUi : public ScriptedUi {
public:
    // Records each file name it is asked about, then hands back the queued answers front first.
    // Once the queue runs dry it returns Cancel, so a test that queues nothing sees every such
    // question refused.
    ExistingFileChoice existing_file_dialog(std::string_view file_name) override {
        existing_file_requests.emplace_back(file_name);
        if (existing_file_answers.empty()) return ExistingFileChoice::Cancel;
        const ExistingFileChoice c = existing_file_answers.front();
        existing_file_answers.pop_front();
        return c;
    }
    // Keeps a copy of each row list it was shown. It returns the next queued index, or -1 when
    // nothing is queued.
    int select_track_dialog(const std::vector<std::string>& rows) override {
        select_track_requests.push_back(rows);
        if (select_track_answers.empty()) return -1;
        const int c = select_track_answers.front();
        select_track_answers.pop_front();
        return c;
    }
    // Logs each request, then returns the next queued list of paths. With the queue empty it
    // returns nullopt, which a caller sees as no files chosen.
    std::optional<std::vector<std::string>> choose_open_files(const FileRequest& request) override {
        open_files_requests.push_back(request);
        if (open_files_answers.empty()) return std::nullopt;
        auto c = open_files_answers.front();
        open_files_answers.pop_front();
        return c;
    }

    // Each answer deque is consumed from the front, one entry per call. Each request vector keeps
    // every call in order, so a test can assert both how often a dialog was shown and with what.
    std::deque<ExistingFileChoice> existing_file_answers;
    std::vector<std::string> existing_file_requests;
    std::deque<int> select_track_answers;
    std::vector<std::vector<std::string>> select_track_requests;
    std::deque<std::vector<std::string>> open_files_answers;
    std::vector<FileRequest> open_files_requests;
};

// Only the file names are returned, not paths. They are sorted because directory_iterator gives no
// fixed order, and tests need the same list on every run.
inline std::vector<std::string> shared_flight_names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZK_SHARED_DIR) + "/flights")) {
        if (e.path().extension() == ".igc") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Hashes with OpenSSL's EVP_Digest and writes each digest byte as two uppercase hex digits, high
// nibble first. A 20-byte SHA-1 digest becomes 40 characters. If length stays 0, the result is
// empty.
inline std::string sha1_upper_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The text between the first occurrence of open and the next close.
inline std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t a = text.find(open);
    if (a == std::string::npos) return {};
    // The search for close starts after the whole open string, so a close that overlaps open is
    // not matched. For example, between("<a>x</a>", "<a>", "</a>") gives "x".
    const std::size_t b = text.find(close, a + open.size());
    // A missing open and a missing close both give an empty string, the same as empty content
    // between them.
    if (b == std::string::npos) return {};
    return text.substr(a + open.size(), b - a - open.size());
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // After each match the search resumes past it, so matches never overlap. For example, "aaaa"
    // counted for "aa" gives 2.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A gently climbing flight of n positions, 5 s apart, from 2021-06-05 10:00:00 UTC.
inline std::vector<TrackPoint> small_flight(int n) {
    std::vector<TrackPoint> points;
    const uint32_t start = 991821600;  // 2021-06-05 10:00:00
    for (int i = 0; i < n; ++i) {
        TrackPoint p;
        // Only the first point is flagged, so the points form one segment.
        p.flags = i == 0 ? kSegmentStart : 0;
        p.time = start + static_cast<uint32_t>(5 * i);
        // Both coordinates grow steadily with a small periodic wobble. At i = 8 the latitude is
        // 557000000 + 24000 + 900; at i = 6 the longitude is 95000000 + 15000 - 700. At i = 10 the
        // altitudes are 15300 and 1510.
        p.latitude = 557000000 + i * 3000 + (i % 7) * 900;
        p.longitude = 95000000 + i * 2500 - (i % 5) * 700;
        p.gps_altitude = 15000 + i * 30;
        p.pressure_altitude = 1480 + i * 3;
        points.push_back(p);
    }
    return points;
}

}  // namespace zk::kml_test
