/*
 * Saves a downloaded track log to the file a batch job names. save_batch_track copies the points,
 * splits them at gaps, puts the first point's date in place of each "$date", formats the bytes
 * through the caller's formatter and hands them to write_batch_file. That write creates the file
 * exclusively unless OVERWRITE was given, and asks before replacing an existing file unless the
 * window is hidden. Each outcome is reported as kTrackSaved, kTrackNotSaved or kTrackSaveFailed,
 * and only a save marks the track saved and shows the path and count.
 */
#include "core/batch/track_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "analysis/filters/gap_split.h"
#include "analysis/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

constexpr std::size_t kFileNameMax = 260;
constexpr std::string_view kDateToken = "$date";

// A file descriptor closed when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    // A negative fd_ marks a handle with nothing to close, so after close_now the destructor does
    // not close a second time.
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    // close's own result is returned so that a failed close can be reported like a failed write.
    int close_now() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A short write is not an error: the loop moves past the bytes written and writes the
        // rest. Only EINTR retries a failed call.
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

// Turns a failed batch run into an interactive one: EXIT is dropped and the window is shown on the
// track log view. app.batch must be set.
void keep_batch_window_open(App& app) {
    app.batch->exit_when_done = false;
    app.batch->window_mode = kWindowNormal;
    app.ui->show_main_window();
    app.ui->refresh_view(kViewTrackLog);
}

std::string replace_date_token(std::string_view name, uint32_t time) {
    const SystemTime date = date_from_timestamp(time);
    char text[16];
    // The date is written as year followed by zero-padded month and day, so month 3 and day 5 end
    // in "0305".
    std::snprintf(text, sizeof text, "%d%02d%02d", date.year, date.month, date.day);
    std::string out;
    std::size_t at = 0;
    while (true) {
        // Each "$date" is replaced, so "log_$date_$date.kml" gets the date twice. When find fails,
        // found - at with npos still takes the rest of the name, because substr clamps the count
        // to the end.
        const std::size_t found = name.find(kDateToken, at);
        out.append(name.substr(at, found - at));
        if (found == std::string_view::npos) {
            break;
        }
        out.append(text);
        at = found + kDateToken.size();
    }
    // The cut to 260 bytes comes after replacement, so the eight digits of each token count toward
    // the limit.
    if (out.size() > kFileNameMax) {
        out.resize(kFileNameMax);
    }
    return out;
}

int write_batch_file(App& app, const std::string& path, std::string_view bytes) {
    const bool overwrite = app.batch->overwrite != 0;
    constexpr int kMode = 0644;
    // O_EXCL makes the open fail with EEXIST when the file exists, so an existing file is
    // truncated only with OVERWRITE or the user's consent.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), kMode);
    if (fd < 0 && !overwrite && errno == EEXIST) {
        // A hidden window cannot ask, so the existing file is kept and the save counts as not done
        // rather than failed.
        if (app.batch->window_mode == kWindowHidden) {
            return kTrackNotSaved;
        }
        if (confirm_box(app, "File already exists, overwrite ?", "File creation") != kBoxOk) {
            return kTrackNotSaved;
        }
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kMode);
    }
    if (fd < 0) {
        system_error_box(app, "Error opening file", errno);
        // Only a failed open keeps the window open; a failed write returns without doing so.
        keep_batch_window_open(app);
        return kTrackSaveFailed;
    }
    FileHandle file(fd);
    // close_now runs only after every byte is written, and its error counts as a write error;
    // errno then belongs to whichever call failed.
    if (write_all(file.get(), bytes) != 0 || file.close_now() != 0) {
        system_error_box(app, "File write error", errno);
        return kTrackSaveFailed;
    }
    return kTrackSaved;
}

int save_batch_track(App& app, const TrackFormatter& format) {
    if (app.track.empty()) {
        error_box(app, "No positions", "Download track log");
        return kTrackNotSaved;
    }
    // The gap split works on a copy, so app.track.points stays as downloaded.
    std::vector<TrackPoint> points = app.track.points;
    if (split_track_by_gaps(app, points) < 0) {
        error_box(app, "Memory allocation error", "Download track log");
        return kTrackSaveFailed;
    }
    // When no points remain after the split, nothing is written and no box is shown.
    if (points.empty()) {
        return kTrackNotSaved;
    }
    const std::string path = replace_date_token(app.batch->file_name, points.front().time);
    std::string bytes;
    if (format(app, points, bytes) != 0) {
        return kTrackSaveFailed;
    }
    const int written = write_batch_file(app, path, bytes);
    if (written != kTrackSaved) {
        return written;
    }
    app.track.saved = 1;
    app.ui->set_detail(path);
    char status[48];
    std::snprintf(status, sizeof status, "%d positions written", static_cast<int>(points.size()));
    app.ui->set_status(status);
    return kTrackSaved;
}

}  // namespace zk
