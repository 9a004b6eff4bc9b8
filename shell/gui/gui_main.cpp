#include "shell/gui/gui_main.h"

#include "app/competition/competition_cycle.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "app/batch/batch_runner.h"
#include "app/batch/command_line.h"
#include "shell/gui/main_window.h"
#include "shell/gui/qt_ui.h"

namespace zk::gui {

namespace {

// Developer conveniences, read from the environment so that they never meet
// the command line parser: ZENTRAK_TEST_TRACK=1 loads the test track at start,
// ZENTRAK_SCREENSHOT=<file.png> saves a picture of the window and closes it.
void apply_developer_switches(MainWindow& window) {
    const char* test_track = std::getenv("ZENTRAK_TEST_TRACK");
    if (test_track != nullptr && *test_track != '\0' && *test_track != '0') {
        window.load_test_track();
    }
    const char* shot = std::getenv("ZENTRAK_SCREENSHOT");
    if (shot != nullptr && *shot != '\0') {
        const QString file = QString::fromLocal8Bit(shot);
        QTimer::singleShot(1000, &window, [&window, file] {
            window.grab().save(file, "PNG");
            window.close();
        });
    }
}

// Qt ends the process with a core dump when its platform cannot start; a
// missing display is said in one line instead. Only the usual desktop
// platforms need one; any other QT_QPA_PLATFORM (offscreen, vnc...) is tried.
bool display_missing() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view wanted = platform != nullptr ? platform : "";
    if (wanted.empty()) {
        return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
    }
    if (wanted.starts_with("xcb")) {
        return !set("DISPLAY");
    }
    if (wanted.starts_with("wayland")) {
        return !set("WAYLAND_DISPLAY");
    }
    return false;
}

}  // namespace

void load_settings(App& app) {
    std::string error;
    if (app.settings.load(Settings::default_user_file(), Settings::default_system_file(), error) != 0) {
        error_box(app, error, "Registry access error");  // the defaults stay
    }
}

int run_gui(App& app, int argc, char** argv) {
    if (display_missing()) {
        std::fputs("zentrak: the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set); "
                   "run a batch job without one with /WIN=0\n",
                   stderr);
        return kExitRefused;
    }
    QApplication qt_app(argc, argv);
    QApplication::setApplicationName("zentrak");
    QGuiApplication::setDesktopFileName("zentrak");
    QApplication::setWindowIcon(QIcon::fromTheme("zentrak"));
    QApplication::setQuitOnLastWindowClosed(false);  // the main window ends the loop itself

    QtUi qt_ui;
    Ui* const previous_ui = app.ui;
    app.ui = &qt_ui;

    load_settings(app);
    int exit_code = 0;
    {
        MainWindow window(app, qt_ui);
        if (!app.completion_handler) {
            app.completion_handler = [&app, &window](int code, int success) {
                if (code == 1 && batch_step_done(app, code, success) != 0) {
                    window.close();
                    return;
                }
                if (code == 2 && success != 0) {
                    run_competition_cycle(app);
                    window.refresh_view();
                }
                window.set_title();  // the command line's port was for the job only
            };
        }
        if (!app.batch || app.batch->window_mode != kWindowHidden) {
            if (app.batch && app.batch->window_mode == kWindowMinimised) {
                window.showMinimized();
            } else {
                window.show();
            }
        }
        if (!app.batch) {
            restore_competition(app);
        }
        if (app.batch) {
            if (batch_start(app) < 0) {
                QTimer::singleShot(0, &window, &QWidget::close);
            }
            window.set_title();  // shows the port the job uses
        }
        apply_developer_switches(window);
        QApplication::exec();
        window.close_program();
        app.completion_handler = nullptr;
        exit_code = app.jobs.last_transfer_failed.load();
    }
    app.ui = previous_ui;
    return exit_code;
}

}  // namespace zk::gui
