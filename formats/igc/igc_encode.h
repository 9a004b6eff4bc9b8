// The in-memory IGC encoder shared by every IGC writer of the program.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/model/system_time.h"
#include "core/model/track_point.h"
#include "formats/igc/igc_key.h"

namespace zk {

// The program's version as written in its own L record ("4.77").
inline constexpr int kIgcProgramVersion = 477;

struct IgcEncodeRequest {
    std::span<const TrackPoint> points;
    bool trusted = false;  // the track's trusted_download fact
    // Header texts; an empty one leaves its line with nothing after the label.
    std::string_view pilot;
    std::string_view competition_id;
    std::string_view glider_type;
    std::string_view glider_id;
    std::string_view competition_class;
    std::string_view site;
    std::string_view instrument_description;  // after the serial in the A record
    std::string_view fr_serial;               // FR serial number of the A record
    SystemTime download_time{};
    bool sign = false;     // append the security record (only for trusted tracks)
    bool add_enl = false;  // ENL extension from the positions' depth
    const IgcKey* key = nullptr;  // needed for signing; without one no record is written
};

struct IgcEncoded {
    std::string text;
    bool is_signed = false;  // a security record was appended
};

// Returns the length of out.text (above 0), or -1 when memory runs out.
int igc_encode(const IgcEncodeRequest& request, IgcEncoded& out);

// ENL value written for a depth: depth x 3.28084 + 0.5 truncated, 0..999.
int igc_enl_value(float depth);

}  // namespace zk
