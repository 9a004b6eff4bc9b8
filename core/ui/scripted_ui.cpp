/*
 * ScriptedUi answers the program's dialogs from queues filled in advance and records every request
 * in public lists for later checks. Each method takes mutex_, so a job's worker thread and the
 * checking thread can share the object. An empty answer queue gives the negative answer: Cancel,
 * No, an empty optional, a default answer or false. Posted tasks are queued and run only when
 * run_posted is called.
 */
#include "core/ui/scripted_ui.h"

namespace zk {

int ScriptedUi::box(BoxKind kind, std::string_view text, std::string_view caption) {
    const std::lock_guard lock(mutex_);
    boxes.push_back({kind, std::string(text), std::string(caption)});
    // Error, Info and Notice boxes are recorded and return kBoxOk without using up an answer; only
    // the question kinds read box_answers.
    switch (kind) {
    case BoxKind::Error:
    case BoxKind::Info:
    case BoxKind::Notice:
        return kBoxOk;
    case BoxKind::Confirm:
    case BoxKind::YesNo:
    case BoxKind::YesNoCancel:
        break;
    }
    if (box_answers.empty()) {
        // With no scripted answer, YesNo gives No, while Confirm and YesNoCancel give Cancel.
        return kind == BoxKind::YesNo ? kBoxNo : kBoxCancel;
    }
    const int answer = box_answers.front();
    box_answers.pop_front();
    return answer;
}

void ScriptedUi::set_status(std::string_view text) {
    const std::lock_guard lock(mutex_);
    statuses.emplace_back(text);
}

void ScriptedUi::set_detail(std::string_view text) {
    const std::lock_guard lock(mutex_);
    details.emplace_back(text);
}

void ScriptedUi::post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
}

// Tasks posted while run_posted is running are also run in this call; the result is how many ran.
int ScriptedUi::run_posted() {
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex_);
            if (posted_.empty()) {
                return ran;
            }
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        // The task runs outside the lock because it may call methods here that take mutex_, such
        // as post or box.
        task();
        ++ran;
    }
}

NewTrackLogChoice ScriptedUi::new_track_log_dialog(const NewTrackLogInfo& info) {
    const std::lock_guard lock(mutex_);
    new_track_log_requests.push_back(info);
    if (new_track_log_answers.empty()) {
        return NewTrackLogChoice::Cancel;
    }
    const auto answer = new_track_log_answers.front();
    new_track_log_answers.pop_front();
    return answer;
}

TrackListAnswer ScriptedUi::track_list_dialog(const TrackListRequest& request) {
    const std::lock_guard lock(mutex_);
    track_list_requests.push_back(request);
    if (track_list_answers.empty()) {
        // A default-constructed answer stands for a dialog the user closed.
        return {};
    }
    auto answer = track_list_answers.front();
    track_list_answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedUi::choose_open_file(const FileRequest& request) {
    const std::lock_guard lock(mutex_);
    file_requests.push_back(request);
    if (file_answers.empty()) {
        return std::nullopt;
    }
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedUi::choose_save_file(const FileRequest& request) {
    // Save requests share the open-file queue and list, so the answers must follow the order of
    // all file dialogs.
    return choose_open_file(request);
}

void ScriptedUi::refresh_view(int view_mode) {
    const std::lock_guard lock(mutex_);
    refreshed_views.push_back(view_mode);
}

SplitLogAnswer ScriptedUi::split_log_dialog(const SplitLogRequest& request) {
    const std::lock_guard lock(mutex_);
    split_log_requests.push_back(request);
    if (split_log_answers.empty()) {
        return {};
    }
    auto answer = split_log_answers.front();
    split_log_answers.pop_front();
    return answer;
}

bool ScriptedUi::rotate_track_dialog(RotateTrackFields& fields,
                                     const std::function<bool(const RotateTrackFields&)>& accept) {
    {
        const std::lock_guard lock(mutex_);
        rotate_track_requests.push_back(fields);
    }
    // Each rejected answer is used up; the loop ends at the first accepted one, or with false when
    // the queue runs out, leaving fields at the last answer tried.
    for (;;) {
        RotateTrackFields typed;
        {
            const std::lock_guard lock(mutex_);
            if (rotate_track_answers.empty()) {
                return false;
            }
            typed = rotate_track_answers.front();
            rotate_track_answers.pop_front();
        }
        fields = typed;
        // The lock is not held here because accept can show boxes, which take mutex_.
        if (accept(fields)) {  // accept shows boxes, which take the lock
            return true;
        }
    }
}

std::string ScriptedUi::last_box_text() {
    const std::lock_guard lock(mutex_);
    // An empty string when no box has been shown.
    return boxes.empty() ? std::string() : boxes.back().text;
}

std::string ScriptedUi::last_status() {
    const std::lock_guard lock(mutex_);
    return statuses.empty() ? std::string() : statuses.back();
}

bool ScriptedUi::dsx_pilot_data_dialog(DsxPilotDataFields& fields) {
    const std::lock_guard lock(mutex_);
    dsx_pilot_data_requests.push_back(fields);
    // Without a scripted answer, fields is left as it came in.
    if (dsx_pilot_data_answers.empty()) return false;
    fields = dsx_pilot_data_answers.front();
    dsx_pilot_data_answers.pop_front();
    return true;
}

}  // namespace zk
