/*
 * Turns the downloaded track of a batch run into a file. save_batch_track checks and splits a copy
 * of the positions, names the file from the first position's date, asks the formatter for the
 * bytes and hands them to write_batch_file. write_batch_file applies the OVERWRITE rule and
 * decides whether to keep, ask or replace. A failure to create the file calls
 * keep_batch_window_open, so the program stays open and the error can be seen. Only a complete
 * save marks the track saved and updates status and detail.
 */
#include "app/batch/track_save.h"

#include <cerrno>
#include <cstdio>

#include "analysis/filters/gap_split.h"
#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/atomic_file.h"

namespace zk {

namespace {

// Caps the name built by replace_date_token; a longer result is cut to this length, not refused.
constexpr std::size_t kFileNameMax = 260;
constexpr std::string_view kDateToken = "$date";

}  // namespace

void keep_batch_window_open(App& app) {
    app.batch->exit_when_done = false;
    app.batch->window_mode = kWindowNormal;
    app.ui->show_main_window();
    app.ui->refresh_view(kViewTrackLog);
}

std::string replace_date_token(std::string_view name, uint32_t time) {
    const SystemTime date = date_from_timestamp(time);
    char text[16];
    // The year is written unpadded, while month and day are padded to two digits, so the text
    // always has the year's digits followed by four more.
    std::snprintf(text, sizeof text, "%d%02d%02d", date.year, date.month, date.day);
    std::string out;
    std::size_t at = 0;
    while (true) {
        // When no token remains, find returns npos, and npos - at makes substr take the rest of
        // name, so the tail is appended before the loop breaks; "log_$date.igc" appends "log_",
        // the date, then ".igc".
        const std::size_t found = name.find(kDateToken, at);
        out.append(name.substr(at, found - at));
        if (found == std::string_view::npos) {
            break;
        }
        out.append(text);
        at = found + kDateToken.size();
    }
    // The cut counts bytes and can fall in the middle of the replaced date or a multibyte
    // character.
    if (out.size() > kFileNameMax) {
        out.resize(kFileNameMax);
    }
    return out;
}

int write_batch_file(App& app, const std::string& path, std::string_view bytes) {
    const bool overwrite = app.batch->overwrite != 0;
    FileResult result = write_file_atomically(path, bytes, overwrite ? ReplaceMode::Replace : ReplaceMode::CreateNew);
    // Only an EEXIST at the create stage without overwrite counts as an existing file; every other
    // failure goes on to the checks below.
    if (!overwrite && result.stage == FileStage::Create && result.error == EEXIST) {
        if (app.batch->window_mode == kWindowHidden) {
            // Nobody can be asked: the caller learns why nothing was written.
            error_box(app, "File already exists, not replaced without /OVERWRITE", "File creation");
            return kTrackNotSaved;
        }
        if (confirm_box(app, "File already exists, overwrite ?", "File creation") != kBoxOk) {
            return kTrackNotSaved;
        }
        // The retry replaces the file, and its result passes through the same error checks as a
        // first attempt.
        result = write_file_atomically(path, bytes, ReplaceMode::Replace);
    }
    // A create-stage failure, or a path that names a directory, means no file could be opened, so
    // the window is shown and kept open; failures at later stages only report.
    if (result.stage == FileStage::Create || result.error == EISDIR) {
        system_error_box(app, "Error opening file", result.error);
        keep_batch_window_open(app);
        return kTrackSaveFailed;
    }
    if (!result.ok()) {
        system_error_box(app, "File write error", result.error);
        return kTrackSaveFailed;
    }
    return kTrackSaved;
}

int save_batch_track(App& app, const TrackFormatter& format) {
    if (app.track.empty()) {
        error_box(app, "No positions", "Download track log");
        return kTrackNotSaved;
    }
    // The split works on a copy so the held track keeps all its positions; the split may leave the
    // copy empty, which counts as nothing saved.
    std::vector<TrackPoint> points = app.track.points;
    if (split_track_by_gaps(app, points) < 0) {
        error_box(app, "Memory allocation error", "Download track log");
        return kTrackSaveFailed;
    }
    if (points.empty()) {
        return kTrackNotSaved;
    }
    // The date in the file name comes from the first position left after the split, not from the
    // first downloaded one.
    const std::string path = replace_date_token(app.batch->file_name, points.front().time);
    std::string bytes;
    if (format(app, points, bytes) != 0) {
        return kTrackSaveFailed;
    }
    const int written = write_batch_file(app, path, bytes);
    if (written != kTrackSaved) {
        return written;
    }
    // The track is flagged saved only after write_batch_file reports a full write.
    app.track.saved = 1;
    app.ui->set_detail(path);
    char status[48];
    std::snprintf(status, sizeof status, "%d positions written", static_cast<int>(points.size()));
    app.ui->set_status(status);
    return kTrackSaved;
}

}  // namespace zk
