// The user interface of a run without a window: status lines go to standard
// output, boxes to standard error, questions take their safe answer, and
// posted tasks run in a small event loop on the main thread.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>

#include "core/ui/ui.h"

namespace zk {

class HeadlessUi : public Ui {
public:
    // boxes_logged tells whether the caller (the box functions of a batch run)
    // has already written the box to standard error.
    explicit HeadlessUi(std::function<bool()> boxes_logged, std::FILE* out = stdout,
                        std::FILE* err = stderr);

    int box(BoxKind kind, std::string_view text, std::string_view caption) override;
    void set_status(std::string_view text) override;
    void set_detail(std::string_view text) override;
    void post(std::function<void()> task) override;
    NewTrackLogChoice new_track_log_dialog(const NewTrackLogInfo& info) override;
    TrackListAnswer track_list_dialog(const TrackListRequest& request) override;
    std::optional<std::string> choose_open_file(const FileRequest& request) override;
    std::optional<std::string> choose_save_file(const FileRequest& request) override;
    SplitLogAnswer split_log_dialog(const SplitLogRequest& request) override;

    // Runs posted tasks until finished() is true after a task (or after an
    // idle wake-up every poll_ms). finished() runs on this thread.
    void run(const std::function<bool()>& finished, int poll_ms = 100);
    // Runs the tasks posted so far; returns how many ran.
    int run_pending();
    bool has_pending();

private:
    void line(std::FILE* stream, std::string_view caption, std::string_view text);

    std::function<bool()> boxes_logged_;
    std::FILE* out_;
    std::FILE* err_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace zk
