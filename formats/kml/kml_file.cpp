/*
 * Builds the KML logbook text for a track and writes it to disk without asking the user.
 * write_kml_file checks the name length and whether a file is already there before the costly
 * work, then calls kml_file_text. That function checks the point count and coordinates, runs the
 * analysis, and joins header, one track folder and trailer. The text is then written atomically.
 * Each failure shows a box and returns -1.
 */
#include "formats/kml/kml_file.h"

#include <cerrno>
#include <cmath>
#include <string>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/text_buffer.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_file_name.h"
#include "formats/kml/kml_hash.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Write GoogleEarth file";
constexpr const char* kFolderCaption = "Making GoogleEarth track folder";
// Tracks with fewer positions than this are refused before any analysis.
constexpr std::size_t kMinimumPositions = 5;

}  // namespace

int kml_file_text(App& app, std::span<const TrackPoint> points, const KmlFileFacts& facts, std::string& text) {
    if (points.size() < kMinimumPositions) {
        error_box(app, "Too few track positions", kCaption);
        return -1;
    }
    // Our KML reader takes only coordinates strictly inside +-90 and +-180
    // degrees as printed with six decimals; never write a logbook it refuses.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double latitude = std::fabs(semicircles_to_degrees(points[i].latitude));
        const double longitude = std::fabs(semicircles_to_degrees(points[i].longitude));
        // A latitude of 89.9999996 would print as 90.000000, so the limits sit half a unit of the
        // sixth decimal below 90 and 180. The negated form also refuses NaN.
        if (!(latitude < 89.9999995) || !(longitude < 179.9999995)) {
            error_box(app, "Bad position " + std::to_string(i + 1) + " (off the globe)", kCaption);
            return -1;
        }
    }
    FlightStats stats;
    if (analyse_track_for_kml(app, points, stats) != 0) {
        return -1;
    }
    KmlFolderInput input = kml_input_from_stats(stats, kml_gap_setting(app));
    // -1 leaves out the downloaded attribute of the track placemark.
    input.download_time = -1;
    input.sign = facts.sign;
    input.utc = facts.utc;
    input.pressure_altitude = facts.pressure_altitude;

    const SystemTime start = date_from_timestamp(stats.start_time);
    char description[32];
    // The folder description is the start date as YYYY-MM-DD, taken from the analysed start time.
    std::snprintf(description, sizeof description, "%d-%02d-%02d", start.year, start.month, start.day);

    TextBuffer buffer;
    // A buffer already failed before any append is reported under the file caption; later failures
    // are reported under the folder caption.
    if (buffer.failed()) {
        error_box(app, "Memory allocation error", kCaption);
        return -1;
    }
    if (buffer.append(kLogbookHeader) != 0) {
        error_box(app, "Memory allocation error", kFolderCaption);
        return -1;
    }
    const int built = kml_track_folder(buffer, input, description, facts.instrument, kml_key_constant(app.settings));
    if (built != 0 || buffer.append(kLogbookTrailer) != 0) {
        // kFolderBadDescription comes from a description that is not valid UTF-8; every other
        // failure is reported as a memory error.
        error_box(app, built == kFolderBadDescription ? "Wide character conversion error" : "Memory allocation error",
                  kFolderCaption);
        return -1;
    }
    text = buffer.take();
    return 0;
}

int write_kml_file(App& app, std::string_view base_name, bool overwrite, std::span<const TrackPoint> points,
                   const KmlFileFacts& facts, const FileOps& ops) {
    if (base_name.size() > kMaxKmlPath) {
        error_box(app, "File name too long", kCaption);
        return -1;
    }
    const std::string path = std::string(base_name) + ".kml";
    // A file that is there already is refused before the analysis, which is
    // most of the work; the exclusive create below still has the last word.
    std::error_code error;
    // symlink_status also finds a dangling link. When the status itself fails, the type is none
    // and the check lets the write go on.
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, error).type();
    if (!overwrite && type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
        error_box(app, "File already exists", kCaption);
        return -1;
    }
    std::string text;
    if (kml_file_text(app, points, facts, text) != 0) {
        return -1;
    }
    const FileResult result =
        write_file_atomically(path, text, overwrite ? ReplaceMode::Replace : ReplaceMode::CreateNew, ops);
    if (result.ok()) {
        return 0;
    }
    if (result.stage == FileStage::Create) {
        // EEXIST is only reported as "already exists" when creating a new file; any other create
        // failure shows the system error.
        if (!overwrite && result.error == EEXIST) {
            error_box(app, "File already exists", kCaption);
        } else {
            system_error_box(app, "File creation error", result.error);
        }
    } else {
        system_error_box(app, "File write error", result.error);
    }
    return -1;
}

}  // namespace zk
