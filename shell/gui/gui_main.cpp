#include "shell/gui/gui_main.h"

#include <QApplication>
#include <QMainWindow>

#include "core/app/app.h"

namespace zk::gui {

int run_gui(App& app, int argc, char** argv) {
    QApplication qt_app(argc, argv);
    std::string error;
    app.settings.load(Settings::default_user_file(), Settings::default_system_file(), error);
    QMainWindow window;
    window.show();
    qt_app.exec();
    if (!app.batch) {
        app.settings.save(error);
    }
    return app.jobs.last_transfer_failed.load();
}

}  // namespace zk::gui
