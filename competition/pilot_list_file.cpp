/*
 * Loads a pilot list file into app.pilots and writes app.pilots out as CSV. read_pilot_list picks
 * or takes a path, then reads and decodes the whole file into a separate list. Only after that
 * does it replace app.pilots and remember the file and its folder in the settings.
 * save_pilot_list_csv builds the text with pilot_list_csv_text and writes it atomically. It tries
 * to create a new file first and replaces an existing one only after the user confirms.
 */
#include "competition/pilot_list_file.h"

#include <cerrno>

#include "competition/pilot_list_decode.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/atomic_file.h"

namespace zk {

namespace {

constexpr std::string_view kReadCaption = "Read pilot list file";
constexpr std::string_view kDecodeCaption = "Decoding pilot list file";
constexpr std::string_view kSaveCaption = "Save pilot list";
constexpr std::size_t kMaxListPath = 256;

bool has_extension(const std::string& path) {
    // Only '/' counts as a separator, and the dot must come after it: "/a.b/c" has no extension,
    // "/a/c.fsdb" has one.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::optional<std::string> pick_list_file(App& app) {
    FilteredFileRequest request;
    request.title = std::string(kReadCaption);
    request.filters = {{"FS Database files (*.fsdb)", "*.fsdb"}, {"All files (*.*)", "*.*"}};
    request.folder = app.settings.text("PilotListDir");
    const std::optional<FilteredFileAnswer> answer = app.ui->choose_open_file_filtered(request);
    if (!answer || answer->path.empty()) return std::nullopt;
    std::string path = answer->path;
    // When the answer's filter_index is 1 and no extension was typed, .fsdb is appended.
    if (answer->filter_index == 1 && !has_extension(path)) path += ".fsdb";
    // Checked after the suffix is added, so the limit covers the final path; 255 bytes is the
    // longest accepted.
    if (path.size() >= kMaxListPath) {
        error_box(app, "Too long file name", "Error opening file");
        return std::nullopt;
    }
    return path;
}

}  // namespace

int read_pilot_list(App& app, const std::optional<std::string>& given, bool ask_overwrite) {
    std::optional<std::string> path = given;
    if (!path || path->empty()) {
        path = pick_list_file(app);
        if (!path) return -1;
    }
    std::string text;
    if (const int error = read_whole_file(*path, text); error != 0) {
        system_error_box(app, "Error opening database file", error);
        return -1;
    }
    if (text.empty()) {
        error_box(app, "Database file is empty", kReadCaption);
        return -1;
    }
    // Decoding into a separate list means a file that fails leaves app.pilots untouched, even if
    // decode_pilot_list filled list partway.
    PilotList list;
    std::string message;
    if (decode_pilot_list(text, list, message) != 0) {
        error_box(app, message, kDecodeCaption);
        return -1;
    }
    // Asked only after the file decoded, so a bad file never prompts; declining also keeps the old
    // list.
    if (ask_overwrite && !app.pilots.empty() &&
        yes_no_box(app, "Current list will be overwritten, continue ?", kReadCaption) != kBoxYes) {
        return -1;
    }
    app.pilots = std::move(list);
    app.settings.set_text("PilotListName", *path);
    app.settings.set_text("PilotListDir", folder_of(*path));
    return 0;
}

std::string pilot_list_csv_text(const PilotList& list) {
    std::string out = "Name,CompId,CivlId";
    for (int d = 1; d <= static_cast<int>(kPilotDeviceSlots); ++d) out += ",Device" + std::to_string(d);
    out += "\r\n";
    for (const PilotEntry& entry : list.entries) {
        out += entry.name;
        // Unknown IDs become empty fields, which decode_pilot_csv reads back as -1, and it skips
        // the header as a leading "Name" line; "Ann" with comp. ID 12 and no CIVL ID starts
        // "Ann,12,".
        out += entry.comp_id >= 0 ? "," + std::to_string(entry.comp_id) : ",";
        out += entry.civl_id >= 0 ? "," + std::to_string(entry.civl_id) : ",";
        for (const std::string& device : entry.devices) {
            out += ",";
            out += device;
        }
        out += "\r\n";
    }
    return out;
}

int save_pilot_list_csv(App& app) {
    if (app.pilots.empty()) {
        error_box(app, "No pilot list stored", kSaveCaption);
        return -1;
    }
    FilteredFileRequest request;
    request.title = std::string(kSaveCaption);
    request.filters = {{"Pilot list files (*.csv)", "*.csv"}, {"All files (*.*)", "*.*"}};
    request.folder = app.settings.text("PilotListDir");
    const std::optional<FilteredFileAnswer> answer = app.ui->choose_save_file_filtered(request);
    if (!answer || answer->path.empty()) return -1;
    std::string path = answer->path;
    if (answer->filter_index == 1 && !has_extension(path)) path += ".csv";

    const std::string text = pilot_list_csv_text(app.pilots);
    FileResult result = write_file_atomically(path, text, ReplaceMode::CreateNew);
    // Only EEXIST at the Create stage leads to the overwrite question; any other failure goes
    // straight to the error box.
    if (!result.ok() && result.stage == FileStage::Create && result.error == EEXIST) {
        if (confirm_box(app, "File already exists, overwrite ?", "File creation") != kBoxOk) return -1;
        result = write_file_atomically(path, text, ReplaceMode::Replace);
    }
    if (result.ok()) return 0;
    // Failures while creating the file get "Error opening file"; any other stage reports a write
    // error.
    system_error_box(app, result.stage == FileStage::Create ? "Error opening file" : "File write error", result.error);
    return -1;
}

}  // namespace zk
