/*
 * Reads IGC tracks for the application and reports every failure in an error box with the reading
 * caption, returning 0. igc_read_track parses text and fills a RawIgcBuffer with a copy of the
 * text, the first point's time and the A-record codes. igc_open_track then installs that track.
 * igc_read_named loads "<base>.igc" from disk and only parses it.
 */
#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/track_install.h"
#include "formats/common/atomic_file.h"
#include "formats/igc/igc_commands.h"
#include "formats/igc/igc_parse.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Reading IGC log file";
constexpr std::size_t kMaxBaseName = 256;

}  // namespace

int igc_read_track(App& app, std::string_view text, std::vector<TrackPoint>& points, RawIgcBuffer& raw) {
    points.clear();
    raw.clear();
    IgcParseResult result;
    if (igc_parse(text, result) == 0) {
        error_box(app, result.error, kCaption);
        return 0;
    }
    try {
        // The copy is made only after a successful parse, so the buffer is left empty on any
        // error.
        raw.bytes.assign(text);
    } catch (const std::bad_alloc&) {
        error_box(app, "Memory allocation error", kCaption);
        return 0;
    }
    // front() is always valid here, because a nonzero parse result means at least one position.
    raw.start_time = result.points.front().time;
    raw.manufacturer = result.manufacturer;
    raw.logger_id = result.logger_id;
    points = std::move(result.points);
    return static_cast<int>(points.size());
}

int igc_open_track(App& app, std::string_view text, std::string_view file_name) {
    std::vector<TrackPoint> points;
    RawIgcBuffer raw;
    if (igc_read_track(app, text, points, raw) == 0) return 0;
    // A recorder without a barometer writes 0 for every pressure altitude.
    const bool pressure = std::any_of(points.begin(), points.end(), [](const TrackPoint& p) { return p.pressure_altitude != 0; });
    return track_install_from_file(app, std::move(points), false, pressure, false, file_name, std::move(raw));
}

int igc_read_named(App& app, std::string_view base, std::vector<TrackPoint>& points) {
    points.clear();
    // The 256-character limit applies to the base name, before ".igc" is added.
    if (base.size() > kMaxBaseName) {
        error_box(app, "File name too long", kCaption);
        return 0;
    }
    const std::string path = std::string(base) + ".igc";
    // Regular files only, never blocking on a FIFO, with the size limit.
    std::string text;
    const int error = read_whole_file(path, text);
    // Out-of-memory and read errors get their own messages, and any other errno is reported as an
    // opening error.
    if (error == ENOMEM) {
        error_box(app, "Memory allocation error", kCaption);
        return 0;
    }
    if (error == EIO) {
        system_error_box(app, "IGC track log file read error", error);
        return 0;
    }
    if (error != 0) {
        system_error_box(app, "Error opening file", error);
        return 0;
    }
    // An empty file is caught here, before the parser would report it as having no A record.
    if (text.empty()) {
        error_box(app, "File is empty", kCaption);
        return 0;
    }
    IgcParseResult result;
    if (igc_parse(text, result) == 0) {
        error_box(app, result.error, kCaption);
        return 0;
    }
    points = std::move(result.points);
    return static_cast<int>(points.size());
}

}  // namespace zk
