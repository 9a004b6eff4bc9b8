/*
 * Save paths for track files. Each writer formats the whole file in memory first and then hands
 * the bytes to an atomic file write. Any failure is reported to the user in a message box. Callers
 * get 0 for success and -1 for failure, with the box already shown.
 */
#include <cerrno>
#include <new>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/atomic_file.h"
#include "formats/tracks/track_writers.h"

namespace zk {

int write_file_bytes(App& app, const std::string& path, std::string_view bytes, bool replace) {
    // replace chooses between overwriting an existing file and creating only a new one. A failure
    // in the create stage is reported as an opening error, and a failure at any later stage as a
    // write error.
    const FileResult result = write_file_atomically(path, bytes, replace ? ReplaceMode::Replace : ReplaceMode::CreateNew);
    if (result.ok()) return 0;
    system_error_box(app, result.stage == FileStage::Create ? "Error opening file" : "File write error", result.error);
    return -1;
}

namespace {

template <typename Format>
int write_formatted(App& app, const std::string& path, bool replace, std::string_view caption, Format&& format) {
    // Only memory exhaustion while formatting is caught here. Nothing is written in that case, and
    // the caption names the save action in the box.
    std::string bytes;
    try {
        bytes = format();
    } catch (const std::bad_alloc&) {
        error_box(app, "Memory allocation error", caption);
        return -1;
    }
    return write_file_bytes(app, path, bytes, replace);
}

}  // namespace

int write_csv_track(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points) {
    // The column choice is read from the app settings before formatting starts.
    const CsvColumns columns = csv_columns_from_settings(app);
    return write_formatted(app, path, replace, "Save CSV track log file",
                           [&] { return format_csv_track(points, columns); });
}

int write_plt_track(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points) {
    // The header time is taken when the formatter runs, just before the write.
    return write_formatted(app, path, replace, "Save track log",
                           [&] { return format_plt_track(points, system_time_now()); });
}

int write_gpx_track(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points) {
    return write_formatted(app, path, replace, "Save GPX track log file",
                           [&] { return format_gpx_track(points, system_time_now()); });
}

int write_mps_file(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points,
                   std::span<const Waypoint> waypoints) {
    return write_formatted(app, path, replace, "Save MapSource file",
                           [&] { return format_mps_file(points, waypoints); });
}

}  // namespace zk
