/*
 * Runs the interactive commands that open and save waypoint files, and the non-interactive read
 * used by upload jobs. Reads go through read_file_text, which loads the whole file, and then
 * through read_waypoint_text or read_waypoint_text_lenient, which recognise the format by content.
 * Opening then either appends to the waypoint list or replaces it. Saving collects the selected
 * rows, asks for a format and a path, checks the waypoints against that format, confirms an
 * overwrite, formats the bytes and writes them. The settings "WptImportExt", "WptExportExt" and
 * "WaypointDir" carry the last choices from one command to the next.
 */
#include "formats/waypoints/waypoint_commands.h"

#include <cerrno>
#include <new>

#include "core/app/file_errors.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/waypoint_edit.h"
#include "formats/common/atomic_file.h"
#include "formats/tracks/file_choice.h"
#include "formats/tracks/track_writers.h"
#include "formats/waypoints/waypoint_readers.h"
#include "formats/waypoints/waypoint_writers.h"

namespace zk {

namespace {

constexpr std::string_view kSaveCaption = "Save waypoints";
constexpr std::string_view kReadCaption = "Read waypoint file";

// Built once on first use and shared by every later call; these are the types offered when opening
// a file.
const std::vector<FileType>& read_types() {
    static const std::vector<FileType> types{{"Ozi/Zentrak", ".wpt"},  {"MapSource", ".mps"},  {"SeeYou", ".cup"},
                                             {"GPS exchange", ".gpx"}, {"GoogleEarth", ".kml"}, {"WinPilot", ".dat"}};
    return types;
}

// One entry per write format number, from 1 up to kWaypointWriteTypes in that order, each with
// that format's description and extension.
std::vector<FileType> write_types() {
    std::vector<FileType> types;
    for (int i = 1; i <= kWaypointWriteTypes; ++i) {
        types.push_back({waypoint_write_description(i), waypoint_write_extension(i)});
    }
    return types;
}

// Reads a waypoint file whole; false after a box with caption for "File is empty".
bool read_file_text(App& app, const std::string& path, std::string& text, std::string_view empty_caption) {
    // An allocation failure while loading gets a system box with ENOMEM. Failures to open (missing
    // file, no access, a folder or a file that is not regular) get a different text from other
    // read errors, so the box says which step failed.
    int error = 0;
    try {
        error = read_whole_file(path, text);
    } catch (const std::bad_alloc&) {
        system_error_box(app, "File buffer memory allocation", ENOMEM);
        return false;
    }
    if (error != 0) {
        system_error_box(app, error == ENOENT || error == EACCES || error == EISDIR || error == kErrorNotRegularFile ? "Error opening waypoint file"
                                                                                    : "Waypoint file read error",
                         error);
        return false;
    }
    if (text.empty()) {
        error_box(app, "File is empty", empty_caption);
        return false;
    }
    return true;
}

}  // namespace

// Without ids_changed the read is strict and not interactive. The negative codes that format
// recognition can give (-2 to -4) are all reported here as -1.
int read_waypoint_file(App& app, const std::string& path, std::vector<Waypoint>& out, int* ids_changed) {
    out.clear();
    std::string text;
    if (!read_file_text(app, path, text, "Reading waypoint file")) return -1;
    const int n = ids_changed != nullptr ? read_waypoint_text_lenient(app, text, out, *ids_changed)
                                         : read_waypoint_text(app, text, false, out);
    return n < 0 ? -1 : n;
}

int open_waypoint_file(App& app) {
    // A non-zero guard ends the command with 0 before any dialog is shown.
    if (command_guard(app, kReadCaption) != 0) return 0;
    FileChoiceRequest request;
    request.title = "Read waypoints";
    request.types = read_types();
    request.remembered = app.settings.number("WptImportExt");
    request.all_files_entry = true;
    request.folder = app.settings.text("WaypointDir");
    const std::optional<FileChoice> choice = choose_typed_file(app, request);
    if (!choice) return 0;
    // Only a positive type index is remembered, so a choice that is not a listed type leaves the
    // previous setting alone.
    if (choice->type > 0) app.settings.set_number("WptImportExt", choice->type);
    const std::string folder = folder_part(choice->path);
    if (!folder.empty()) app.settings.set_text("WaypointDir", folder);

    std::string text;
    if (!read_file_text(app, choice->path, text, kReadCaption)) return 0;
    std::vector<Waypoint> read;
    // Messages for a failed or empty read have already been given inside, so a count of 0 or less
    // just ends the command.
    const int n = read_waypoint_text(app, text, true, read);
    if (n <= 0) return 0;
    app.ui->set_status(std::to_string(n) + " waypoints read");
    // The question comes up only when a list already exists. Yes inserts each new waypoint through
    // waypoint_insert; No, or an empty list, replaces the whole list with what was read.
    if (!app.waypoints.empty() && yes_no_box(app, "Append new waypoints to existing list ?", kReadCaption) == kBoxYes) {
        for (const Waypoint& w : read) waypoint_insert(app, w);
    } else {
        app.waypoints.items = std::move(read);
    }
    app.ui->refresh_view(kViewWaypoints);
    return n;
}

int save_waypoint_file(App& app) {
    if (command_guard(app, kSaveCaption, kViewWaypoints) != 0 || app.waypoints.empty()) return 0;
    std::vector<Waypoint> selected;
    // Selected rows outside the list are ignored; the others are kept in the order of
    // selected_rows.
    for (const int row : app.selected_rows) {
        if (row >= 0 && row < app.waypoints.count()) selected.push_back(app.waypoints.items[static_cast<std::size_t>(row)]);
    }
    if (selected.empty()) {
        error_box(app, "No waypoints selected", kSaveCaption);
        return 0;
    }
    FileChoiceRequest request;
    request.title = "Save waypoints";
    const std::vector<FileType> types = write_types();
    request.types = types;
    request.remembered = app.settings.number("WptExportExt");
    request.folder = app.settings.text("WaypointDir");
    request.save = true;
    const std::optional<FileChoice> choice = choose_typed_file(app, request);
    if (!choice) return 0;
    app.settings.set_number("WptExportExt", choice->type);
    const std::string folder = folder_part(choice->path);
    if (!folder.empty()) app.settings.set_text("WaypointDir", folder);

    // A format that cannot hold some of these waypoints is refused with its own message before the
    // overwrite question is asked.
    if (const auto refusal = unwritable_waypoints_message(choice->type, selected)) {
        error_box(app, *refusal, kSaveCaption);
        return 0;
    }
    // replace is passed on to write_file_bytes as well, so the writer knows an existing file is
    // being replaced.
    const bool replace = path_exists(choice->path);
    if (replace && confirm_box(app, "File already exists, overwrite ?", "File creation") != kBoxOk) return 0;
    std::string bytes;
    try {
        bytes = format_waypoint_file(choice->type, selected, system_time_now());
    } catch (const std::bad_alloc&) {
        error_box(app, "Memory allocation error", kSaveCaption);
        return 0;
    }
    // After a failed write the status and detail are cleared, so no earlier result remains shown.
    if (write_file_bytes(app, choice->path, bytes, replace) != 0) {
        app.ui->set_status("");
        app.ui->set_detail("");
        return 0;
    }
    const int n = static_cast<int>(selected.size());
    app.ui->set_status(std::to_string(n) + " waypoints written");
    app.ui->set_detail(choice->path);
    // Batch runs get the status text but no box.
    if (!app.batch) info_box(app, "File written", kSaveCaption);
    return n;
}

}  // namespace zk
