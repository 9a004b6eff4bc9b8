#include "shell/gui/gui_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/clipboard_text.h"
#include "core/model/test_track.h"
#include "core/model/track_install.h"
#include "shell/gui/main_window.h"
#include "shell/gui/track_view.h"

#ifdef ZK_GUI_HAVE_JOBS
#include "core/jobs/dispatch.h"
#endif

namespace zk::gui {

void add_file_commands(MainWindow&, App&, QMenu&) {}

void add_edit_commands(MainWindow&, App&, QMenu&) {}

void add_device_menus(MainWindow&, App&, QMenuBar&) {}

void add_misc_commands(MainWindow&, App&, QMenu&) {}

void MainWindow::abort_transfer() {
    app_.jobs.transfer_busy = 0;
#ifdef ZK_GUI_HAVE_JOBS
    request_abort(app_);
#endif
}

void MainWindow::copy_to_clipboard() {
    std::string text;
    if (copy_track_text(app_, text) != 0) {
        return;  // the guard or the selection copy has said why
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void MainWindow::load_test_track() {
    if (command_guard(app_, "Test track") != 0) {
        return;
    }
    install_test_track(app_);
    set_view(kViewTrackLog, true);
}

void MainWindow::close_program() {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (app_.jobs.transfer_busy != 0) {
        app_.jobs.transfer_busy = 0;
#ifdef ZK_GUI_HAVE_JOBS
        request_abort(app_);
#endif
    }
    track_clear(app_.track);
    app_.waypoints = WaypointList{};
    refresh_view();
#ifdef ZK_GUI_HAVE_JOBS
    wait_for_job_end(app_, 2000);
#endif
    if (!app_.batch) {
        std::string error;
        if (app_.settings.save(error) != 0) {
            error_box(app_, error, "Registry access error");
        }
    }
    delete track_view_.data();
}

}  // namespace zk::gui
