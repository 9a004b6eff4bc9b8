// A Ui for tests: records every box and status text, answers questions from a queue.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/ui/ui.h"

namespace zk {

class ScriptedUi : public Ui {
public:
    struct Shown {
        BoxKind kind;
        std::string text;
        std::string caption;
    };

    int box(BoxKind kind, std::string_view text, std::string_view caption) override;
    void set_status(std::string_view text) override;
    void set_detail(std::string_view text) override;
    void post(std::function<void()> task) override;
    NewTrackLogChoice new_track_log_dialog(const NewTrackLogInfo& info) override;
    TrackListAnswer track_list_dialog(const TrackListRequest& request) override;
    std::optional<std::string> choose_open_file(const FileRequest& request) override;
    std::optional<std::string> choose_save_file(const FileRequest& request) override;
    void refresh_view(int view_mode) override;
    SplitLogAnswer split_log_dialog(const SplitLogRequest& request) override;
    // Offers the queued field sets to accept in turn until one is accepted.
    bool rotate_track_dialog(RotateTrackFields& fields,
                             const std::function<bool(const RotateTrackFields&)>& accept) override;
    bool dsx_pilot_data_dialog(DsxPilotDataFields& fields) override;

    // Runs the posted tasks on the calling thread; returns how many ran.
    int run_posted();

    // Answers, taken in order; an empty queue answers Cancel (or No).
    std::deque<int> box_answers;
    std::deque<NewTrackLogChoice> new_track_log_answers;
    std::deque<TrackListAnswer> track_list_answers;
    std::deque<std::string> file_answers;
    std::deque<SplitLogAnswer> split_log_answers;
    std::deque<RotateTrackFields> rotate_track_answers;
    std::deque<DsxPilotDataFields> dsx_pilot_data_answers;

    // What was shown. Guarded by mutex() when other threads may still write.
    std::vector<Shown> boxes;
    std::vector<std::string> statuses;
    std::vector<std::string> details;
    std::vector<NewTrackLogInfo> new_track_log_requests;
    std::vector<TrackListRequest> track_list_requests;
    std::vector<FileRequest> file_requests;
    std::vector<int> refreshed_views;
    std::vector<SplitLogRequest> split_log_requests;
    std::vector<RotateTrackFields> rotate_track_requests;  // fields as the dialog opened
    std::vector<DsxPilotDataFields> dsx_pilot_data_requests;  // fields as the dialog opened

    std::mutex& mutex() { return mutex_; }
    // Convenience for assertions: the last box's text, or "" when none.
    std::string last_box_text();
    std::string last_status();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace zk
