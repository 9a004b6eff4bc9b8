// The application-wide current track and the facts that travel with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/system_time.h"
#include "core/model/track_point.h"

namespace zk {

enum class SourceKind : int32_t {
    File = 0,            // file, appended or rotated track, test track
    Garmin = 1,
    Mlr = 2,
    Aircotec = 3,
    LogIt = 4,
    Flytec = 5,
    Graviter = 6,
    Magellan = 7,
    Flymaster = 8,
    Dsx = 9,
    Mtk = 10,
    IqBasic = 11,
    LeonardoAscent = 12,
};

// Maximum text lengths (terminator not counted).
inline constexpr std::size_t kInstrumentNameMax = 16;
inline constexpr std::size_t kInstrumentDescriptionMax = 80;
inline constexpr std::size_t kOwnerTagMax = 50;
inline constexpr std::size_t kPilotNameMax = 260;

// What a driver reports about the instrument. Empty strings mean "not reported".
struct InstrumentIdentity {
    std::string instrument_name;         // at most 16 characters
    std::string instrument_description;  // at most 80 characters
    std::string owner_tag;               // at most 50 characters
};

// The instrument's own IGC text, kept byte for byte beside the positions.
struct RawIgcBuffer {
    std::string bytes;
    uint32_t start_time = 0;   // time base seconds of the first position
    std::string manufacturer;  // three-character code of the A record
    std::string logger_id;     // three-character logger identifier of the A record

    bool empty() const { return bytes.empty(); }
    void clear() { *this = RawIgcBuffer{}; }
};

struct TrackLog {
    std::vector<TrackPoint> points;  // empty when no track is loaded
    SourceKind source_kind = SourceKind::File;
    int32_t trusted_download = 0;
    int32_t utc_times = 0;
    int32_t has_pressure_altitude = 0;
    int32_t protocol = 0;
    std::string instrument_name;
    std::string instrument_description;
    std::string owner_tag;
    SystemTime download_time{};
    int32_t comp_id = -1;
    int32_t civl_id = -1;
    std::string pilot_name;  // UTF-8
    int32_t saved = 0;
    RawIgcBuffer raw_igc;
    std::string raw_dump;  // Aircotec downloads only

    int32_t count() const { return static_cast<int32_t>(points.size()); }
    bool empty() const { return points.empty(); }
};

}  // namespace zk
