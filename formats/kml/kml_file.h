// The logbook file written without a user: command line conversions and the
// KML_LOG batch save.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/track_point.h"
#include "formats/common/atomic_file.h"

namespace zk {

struct App;

struct KmlFileFacts {
    bool sign = false;
    bool utc = false;
    bool pressure_altitude = false;
    std::optional<std::string_view> instrument;  // absent: "unknown"
};

// The whole logbook text (header, one folder, trailer) of points with their
// statistics and courses, described by the start date. Returns 0, or -1
// after a message (caption "Write GoogleEarth file" and the analysis captions).
int kml_file_text(App& app, std::span<const TrackPoint> points, const KmlFileFacts& facts, std::string& text);

// Writes that text to base_name + ".kml": replaced when overwrite is set,
// otherwise only created when new. Returns 0 or -1 after a message.
int write_kml_file(App& app, std::string_view base_name, bool overwrite, std::span<const TrackPoint> points,
                   const KmlFileFacts& facts, const FileOps& ops = system_file_ops());

}  // namespace zk
