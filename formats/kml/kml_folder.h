// One flight as a logbook folder ("Trip"): the flight statistics, a placemark
// per optimised course and the track placemark whose FsInfo block carries the
// exact positions and the keyed hash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/geodesy/units.h"
#include "analysis/optimise/distance_results.h"
#include "analysis/optimise/optimise.h"
#include "core/model/track_point.h"

namespace zk {

class TextBuffer;
struct ContestScores;

// The program version written in the Metadata elements ("4.77").
inline constexpr int kKmlProgramVersion = 477;

inline constexpr std::string_view kLogbookHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document>\r\n<open>1</open>\r\n";
inline constexpr std::string_view kLogbookTrailer = "</Document>\r\n";

// The flight statistics with the track facts that travel with them.
struct KmlFolderInput {
    std::span<TrackPoint> points;  // the analysed positions; the writer may rewrite their times
    uint32_t start_time = 0;
    uint32_t finish_time = 0;
    uint32_t duration = 0;
    int32_t min_altitude = 0;  // m
    int32_t max_altitude = 0;  // m
    double best_mean_speed = 0.0;  // km/h, 60 s
    double top_speed = 0.0;        // km/h, 10 s
    double lowest_climb = 0.0;     // m/s
    double highest_climb = 0.0;    // m/s
    double total_distance = 0.0;   // m
    DistanceResults distances;
    uint32_t gap_m = kDefaultGapDistance;  // printed in the loop course headings
    int64_t download_time = -1;            // time base seconds; -1 = none
    bool sign = false;                     // write the hash attribute
    bool ids_present = false;              // comp_id and civl_id are meaningful
    int32_t comp_id = -1;
    int32_t civl_id = -1;
    bool utc = false;
    bool pressure_altitude = false;
    const ContestScores* contest = nullptr;  // a folder of the scored courses when set
};

inline constexpr int kFolderNoMemory = -1;
inline constexpr int kFolderBadDescription = -2;

// Appends the folder. description is UTF-8 (empty: none); an absent
// instrument is written as "unknown". Returns 0, kFolderNoMemory when the
// buffer cannot grow, kFolderBadDescription when the description is not UTF-8.
int kml_track_folder(TextBuffer& out, KmlFolderInput& input, std::string_view description,
                     std::optional<std::string_view> instrument, std::string_view key_constant);

}  // namespace zk
