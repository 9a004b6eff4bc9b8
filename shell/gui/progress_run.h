// Long work off the window's thread: a worker runs it behind a window-modal
// progress dialog, so the window keeps painting and the user can cancel.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <string>

class QWidget;

namespace zk::gui {

// What the work sees: a cancel flag set by the dialog's button, and a way to
// say how far it has come (safe to call from the worker).
struct ProgressSink {
    const std::atomic<bool>& cancel;
    std::function<void(int done, int total, const std::string& name)> report;
};

// Runs work on a worker thread and returns when it has ended. Message boxes
// and dialogs the work opens through the Ui still appear: the main thread
// keeps serving them while it waits.
void run_with_progress(QWidget* parent, const QString& title, const std::function<void(const ProgressSink&)>& work);

}  // namespace zk::gui
