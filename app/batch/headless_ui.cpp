/*
 * Implements the windowless user interface. Messages become lines on an output stream, and each
 * question logs and returns a fixed answer. Tasks posted from any thread wait in a queue until run
 * or run_pending executes them on the calling thread. One mutex guards both the queue and the
 * printing, and the condition variable wakes run as soon as post adds work.
 */
#include "app/batch/headless_ui.h"

#include <chrono>
#include <string>

namespace zk {

namespace {

// Names the answer in the log line; any value other than OK, Yes or No prints as Cancel.
std::string_view answer_name(int answer) {
    switch (answer) {
    case kBoxOk: return "OK";
    case kBoxYes: return "Yes";
    case kBoxNo: return "No";
    default: return "Cancel";
    }
}

}  // namespace

HeadlessUi::HeadlessUi(std::function<bool()> boxes_logged, std::FILE* out, std::FILE* err)
    : boxes_logged_(std::move(boxes_logged)), out_(out), err_(err) {}

void HeadlessUi::line(std::FILE* stream, std::string_view caption, std::string_view text) {
    // The lock is held through the flush, so the caption and text of one line are never split by
    // another thread's line.
    std::lock_guard lock(mutex_);
    if (!caption.empty()) {
        std::fprintf(stream, "%.*s: ", static_cast<int>(caption.size()), caption.data());
    }
    std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stream);
}

int HeadlessUi::box(BoxKind kind, std::string_view text, std::string_view caption) {
    // When the batch box functions already wrote the box, error, info and notice boxes print
    // nothing, and questions print only the arrow and answer, not the text again.
    const bool logged = boxes_logged_ && boxes_logged_();
    int answer = kBoxOk;
    switch (kind) {
    case BoxKind::Error:
    case BoxKind::Info:
    case BoxKind::Notice:
        if (!logged) {
            line(err_, caption, text);
        }
        return kBoxOk;
    case BoxKind::Confirm:
    case BoxKind::YesNoCancel:
        // Confirm and Yes/No/Cancel questions take Cancel, while Yes/No questions take No.
        answer = kBoxCancel;
        break;
    case BoxKind::YesNo:
        answer = kBoxNo;
        break;
    }
    // Nobody can answer: take the safe answer and say so.
    std::string said = logged ? std::string() : std::string(text) + " ";
    said += "-> ";
    said += answer_name(answer);
    said += " (no one to ask in a run without a window)";
    line(err_, caption, said);
    return answer;
}

// A cleared line prints nothing: the log shows what was said, not what was erased.
void HeadlessUi::set_status(std::string_view text) {
    if (!text.empty()) {
        line(out_, {}, text);
    }
}

void HeadlessUi::set_detail(std::string_view text) {
    if (!text.empty()) {
        line(out_, {}, text);
    }
}

void HeadlessUi::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

NewTrackLogChoice HeadlessUi::new_track_log_dialog(const NewTrackLogInfo&) {
    line(err_, "New Track Log", "Overwrite or append? -> Cancel (no one to ask in a run without a window)");
    return NewTrackLogChoice::Cancel;
}

TrackListAnswer HeadlessUi::track_list_dialog(const TrackListRequest& request) {
    line(err_, request.caption,
         "Which flights? -> Cancel (no one to ask in a run without a window; name them with /TRACK=)");
    return {};
}

std::optional<std::string> HeadlessUi::choose_open_file(const FileRequest& request) {
    line(err_, request.title, "Which file? -> Cancel (no one to ask in a run without a window)");
    return std::nullopt;
}

std::optional<std::string> HeadlessUi::choose_save_file(const FileRequest& request) {
    line(err_, request.title, "Which file? -> Cancel (no one to ask in a run without a window)");
    return std::nullopt;
}

// Nobody can choose: every part is kept, as /NOSPLIT would, so that a hidden
// download never loses a flight.
SplitLogAnswer HeadlessUi::split_log_dialog(const SplitLogRequest& request) {
    SplitLogAnswer answer;
    answer.ok = true;
    // Example: a request with 3 rows returns rows 0, 1 and 2 with ok set.
    for (int row = 0; row < static_cast<int>(request.rows.size()); ++row) answer.selected_rows.push_back(row);
    line(err_, request.title,
         "The track contains " + std::to_string(request.rows.size()) +
             " parts -> all kept (no one to ask in a run without a window; /NOSPLIT keeps the whole track too)");
    return answer;
}

int HeadlessUi::run_pending() {
    int ran = 0;
    while (true) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            // The lock is released before a task runs, so a task may post further tasks; the same
            // loop then runs them before returning.
            if (tasks_.empty()) {
                return ran;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

bool HeadlessUi::has_pending() {
    std::lock_guard lock(mutex_);
    return !tasks_.empty();
}

void HeadlessUi::run(const std::function<bool()>& finished, int poll_ms) {
    while (true) {
        run_pending();
        // finished is asked after each round of tasks, so a task that ends the job is noticed
        // without waiting out the poll interval.
        if (finished()) {
            return;
        }
        std::unique_lock lock(mutex_);
        // The predicate checks the queue before sleeping, so a task posted between run_pending and
        // this wait is not missed. Otherwise the wait ends after poll_ms and finished is asked
        // again.
        wake_.wait_for(lock, std::chrono::milliseconds(poll_ms), [this] { return !tasks_.empty(); });
    }
}

}  // namespace zk
