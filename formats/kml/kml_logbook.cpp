/*
 * Saves one flight's folder into a logbook file. save_logbook_kml builds the folder text before
 * asking for a path, so memory and description errors appear before any file dialog. Then,
 * depending on whether the file exists and what the user chooses, it writes header, folder and
 * trailer afresh, or splices the folder after the folders that logbook_scan finds in the old file.
 * Every write goes through write_file_atomically. Each failure shows one message box and returns
 * -1. save_statistics_kml fills the input from the statistics and the current track.
 */
#include "formats/kml/kml_logbook.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/text_buffer.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_file_name.h"
#include "formats/kml/kml_hash.h"
#include "formats/kml/logbook_scan.h"

namespace zk {

namespace {

constexpr const char* kSaveCaption = "Save Logbook file";
constexpr const char* kFolderCaption = "Make GoogleEarth track folder";

// Reads the logbook that a new folder is appended to; false after a message.
bool read_existing(App& app, const std::string& path, std::string& text) {
    // stat runs first so that a missing file reports the stat errno, and a zero-length file is
    // refused without being read.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        system_error_box(app, "Error opening existing file", errno);
        return false;
    }
    if (st.st_size == 0) {
        error_box(app, "Existing file is empty", kSaveCaption);
        return false;
    }
    const int error = read_whole_file(path, text);
    if (error == ENOMEM) {
        error_box(app, "File buffer memory allocation", kSaveCaption);
        return false;
    }
    if (error != 0) {
        system_error_box(app, "Error reading existing file", error);
        return false;
    }
    // The text read can still be empty even when stat reported a non-zero size, so this is checked
    // again.
    if (text.empty()) {
        error_box(app, "Existing file is empty", kSaveCaption);
        return false;
    }
    return true;
}

// Writes the whole file; false after a message naming the failed step.
bool write_logbook(App& app, const std::string& path, std::string_view bytes, ReplaceMode mode,
                   const char* open_error, const FileOps& ops) {
    const FileResult result = write_file_atomically(path, bytes, mode, ops);
    if (result.ok()) {
        return true;
    }
    // Only a failure at the Create stage uses the caller's message; every other stage reports a
    // write error. Both show the system error code.
    system_error_box(app, result.stage == FileStage::Create ? open_error : "File write error", result.error);
    return false;
}

}  // namespace

std::string logbook_with_folder(std::string_view existing, std::size_t start, std::size_t end,
                                std::string_view folder) {
    std::string text;
    // Reserves the exact final size: header, existing slice, folder and trailer, plus 4 for the
    // two-space indent and the CRLF.
    text.reserve(kLogbookHeader.size() + (end - start) + folder.size() + kLogbookTrailer.size() + 4);
    text.append(kLogbookHeader);
    text.append("  ");
    // existing[start, end) holds only the old folders; the old header and trailer are dropped and
    // the constant ones written, so the result keeps a single Document wrapper.
    text.append(existing.substr(start, end - start));
    text.append("\r\n");
    text.append(folder);
    text.append(kLogbookTrailer);
    return text;
}

int save_logbook_kml(App& app, KmlFolderInput& input, std::string_view description,
                     std::optional<std::string_view> instrument, const FileOps& ops) {
    // An empty track returns -1 without any message.
    if (input.points.empty()) {
        return -1;
    }
    TextBuffer folder;
    if (folder.failed()) {
        error_box(app, "Memory allocation error", kSaveCaption);
        return -1;
    }
    const int built = kml_track_folder(folder, input, description, instrument, kml_key_constant(app.settings));
    if (built == kFolderNoMemory) {
        error_box(app, "Memory allocation error", kFolderCaption);
        return -1;
    }
    if (built == kFolderBadDescription) {
        error_box(app, "Wide character conversion error", kFolderCaption);
        return -1;
    }

    FileRequest request;
    request.title = "Save track for Logvane";
    request.type_name = "Logvane files";
    request.extension = ".kml";
    request.folder = app.settings.text("TrackLogDir");
    // The proposed name comes from the first point's time, which exists because points was checked
    // non-empty.
    request.file_name = kml_proposed_name(input.points.front().time);
    const std::optional<std::string> chosen = app.ui->choose_save_file(request);
    if (!chosen || chosen->empty()) {
        return -1;
    }
    // The folder is remembered as soon as a file is chosen, even if the length check or the write
    // fails afterwards.
    app.settings.set_text("TrackLogDir", folder_of(*chosen));
    const std::string path = with_kml_extension(*chosen);
    // The length limit applies to the path after the extension is handled.
    if (path.size() > kMaxKmlPath) {
        error_box(app, "Too long file name", "Error opening file");
        return -1;
    }

    struct stat st{};
    // Any stat failure counts as "does not exist", and the file is then written with CreateNew.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    bool written = false;
    if (!exists) {
        std::string text;
        text.append(kLogbookHeader).append(folder.view()).append(kLogbookTrailer);
        written = write_logbook(app, path, text, ReplaceMode::CreateNew, "Error opening file", ops);
    } else {
        switch (app.ui->existing_file_dialog(path)) {
        case ExistingFileChoice::Cancel:
            return -1;
        case ExistingFileChoice::Overwrite: {
            std::string text;
            text.append(kLogbookHeader).append(folder.view()).append(kLogbookTrailer);
            written = write_logbook(app, path, text, ReplaceMode::Replace, "Error opening file", ops);
            break;
        }
        case ExistingFileChoice::Append: {
            std::string existing;
            if (!read_existing(app, path, existing)) {
                return -1;
            }
            LogbookExtent extent;
            // A scan error stops before any write, so the existing file is left as it was.
            if (logbook_scan(existing, extent) != 0) {
                error_box(app, "Error(s) parsing existing file", kSaveCaption);
                return -1;
            }
            const std::string text = logbook_with_folder(existing, extent.start, extent.end, folder.view());
            written = write_logbook(app, path, text, ReplaceMode::Replace, "Error opening new file", ops);
            break;
        }
        }
    }
    if (!written) {
        return -1;
    }
    // The message depends only on input.sign, that is, whether the hash attribute was requested.
    info_box(app, input.sign ? "Track saved (Signature OK)" : "Track saved (NO signature)", "Save Logvane track");
    return 0;
}

int save_statistics_kml(App& app, FlightStats& stats, std::string_view description, const FileOps& ops) {
    KmlFolderInput input = kml_input_from_stats(stats, kml_gap_setting(app));
    const TrackLog& track = app.track;
    // Signing needs trusted_download to be exactly 1, while the UTC and pressure flags accept any
    // non-zero value.
    input.sign = track.trusted_download == 1;
    input.utc = track.utc_times != 0;
    input.pressure_altitude = track.has_pressure_altitude != 0;
    // The instrument text is copied into a local string, and the view passed on refers to that
    // copy for the whole save.
    const std::string instrument = track.instrument_description;
    if (save_logbook_kml(app, input, description, std::string_view(instrument), ops) != 0) {
        return -1;
    }
    app.track.saved = 1;
    return 0;
}

}  // namespace zk
