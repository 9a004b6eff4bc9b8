/*
 * Runs a job on a std::thread while the calling thread spins a local QEventLoop, so the window and
 * a window-modal progress dialog keep working. Reports from the worker are queued to the dialog.
 * The Cancel button only sets an atomic flag that the work reads. When the work returns, the
 * worker queues quit to the loop, and join then waits for the thread to end.
 */
#include "shell/gui/progress_run.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <thread>

namespace zk::gui {

void run_with_progress(QWidget* parent, const QString& title, const std::function<void(const ProgressSink&)>& work) {
    // A range of 0..0 shows a busy indicator until the first report sets a real maximum.
    QProgressDialog dialog(title, "Cancel", 0, 0, parent);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    // With both left on, reaching the maximum would reset or hide the dialog while the worker may
    // still be running.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    std::atomic<bool> cancel{false};
    QObject::connect(&dialog, &QProgressDialog::canceled, [&cancel] { cancel = true; });

    // The name is converted on the worker thread and the update is queued to the dialog's thread.
    // done is shown 1-based: done=0, total=5 gives "1 of 5: name".
    const ProgressSink sink{cancel, [&dialog](int done, int total, const std::string& name) {
                                const QString label = QString::fromStdString(name);
                                QMetaObject::invokeMethod(
                                    &dialog,
                                    [&dialog, done, total, label] {
                                        dialog.setMaximum(total);
                                        dialog.setValue(done);
                                        dialog.setLabelText(QString("%1 of %2: %3").arg(done + 1).arg(total).arg(label));
                                    },
                                    Qt::QueuedConnection);
                            }};
    // Events posted from one thread arrive in order, so every report is shown
    // before the loop sees the quit.
    QEventLoop loop;
    // The worker captures the locals by reference, which is valid because join runs before they go
    // out of scope.
    std::thread worker([&] {
        work(sink);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

}  // namespace zk::gui
