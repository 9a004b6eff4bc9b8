/*
 * Shows the program's message boxes through the app's Ui and, in a batch run, also writes each one
 * to standard error. Every box kind except error_box_explained goes through show, which cuts text
 * and caption to 99 characters, logs them, and skips the Ui for the suppressible kinds when the
 * batch runs without a window. error_box_explained keeps its own path so that its explanation is
 * not cut. command_guard builds on error_box to refuse a command while a transfer is busy or the
 * wrong view is on screen.
 */
#include "core/app/boxes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app/app.h"
#include "core/app/file_errors.h"

namespace zk {

namespace {

constexpr std::size_t kBoxTextMax = 99;

bool in_batch(const App& app) { return app.batch.has_value(); }
// Only a batch record with window_mode 0 (kWindowHidden) suppresses boxes; with no batch, every
// box is shown.
bool suppressed(const App& app) { return in_batch(app) && app.batch->window_mode == 0; }

void log_line(const App& app, std::string_view caption, std::string_view text) {
    if (in_batch(app)) {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
    }
}

// A suppressed box returns kBoxOk as if the user had accepted it. The confirm and yes/no boxes
// pass may_suppress false, so their question reaches the Ui even in a hidden batch run.
int show(App& app, BoxKind kind, std::string_view text, std::string_view caption, bool may_suppress) {
    // A 150-character text reaches both the log and the Ui as its first 99 characters.
    text = text.substr(0, kBoxTextMax);
    caption = caption.substr(0, kBoxTextMax);
    log_line(app, caption, text);
    if (may_suppress && suppressed(app)) {
        return kBoxOk;
    }
    return app.ui->box(kind, text, caption);
}

}  // namespace

void error_box(App& app, std::string_view text, std::string_view caption) {
    show(app, BoxKind::Error, text, caption, true);
}

void error_box_explained(App& app, std::string_view text, std::string_view caption,
                         std::string_view explanation) {
    // Only the text before the newline is cut; the explanation is appended whole, and the box's
    // answer is not used.
    std::string whole(text.substr(0, kBoxTextMax));
    if (!explanation.empty()) {
        whole += '\n';
        whole += explanation;
    }
    caption = caption.substr(0, kBoxTextMax);
    log_line(app, caption, whole);
    if (!suppressed(app)) {
        app.ui->box(BoxKind::Error, whole, caption);
    }
}

void info_box(App& app, std::string_view text, std::string_view caption) {
    show(app, BoxKind::Info, text, caption, true);
}

void notice_box(App& app, std::string_view text, std::string_view caption) {
    show(app, BoxKind::Notice, text, caption, true);
}

int confirm_box(App& app, std::string_view text, std::string_view caption) {
    return show(app, BoxKind::Confirm, text, caption, false);
}

int yes_no_box(App& app, std::string_view text, std::string_view caption) {
    return show(app, BoxKind::YesNo, text, caption, false);
}

int yes_no_cancel_box(App& app, std::string_view text, std::string_view caption) {
    return show(app, BoxKind::YesNoCancel, text, caption, false);
}

void system_error_box(App& app, std::string_view caption, int error_code) {
    error_box(app, system_error_text(error_code), caption);
}

int command_guard(App& app, std::string_view caption, int required_view) {
    // transfer_busy is atomic and read once here; any nonzero value counts as busy.
    if (app.jobs.transfer_busy.load() != 0) {
        error_box(app, "Busy GPS driver", caption);
        return -1;
    }
    if (required_view >= 0 && app.view_mode != required_view) {
        error_box(app, "Incorrect view mode", caption);
        return -1;
    }
    return 0;
}

}  // namespace zk
