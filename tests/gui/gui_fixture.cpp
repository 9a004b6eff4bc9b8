/*
 * Gives each test its own App, a fresh temporary settings folder and a scripted answer for every
 * box. The one QApplication is shared by all tests. The folder is reached through XDG_CONFIG_HOME.
 * open_window loads settings before it builds the window. TearDown destroys the window before the
 * app it refers to, then removes the folder.
 */
#include "gui_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/gui/gui_main.h"

namespace zk::gui::testing {

QApplication& qt_app() {
    // Built once on first use and never freed. It chooses the offscreen platform unless
    // QT_QPA_PLATFORM is already set, so tests need no display. argc and argv are static because
    // QApplication keeps references to them.
    static QApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

void GuiTest::SetUp() {
    qt_app();
    std::string templ = (std::filesystem::temp_directory_path() / "zk-gui-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    config_dir = templ;
    setenv("XDG_CONFIG_HOME", config_dir.c_str(), 1);
    ui.answer_box = [this](const QtUi::ShownBox&) {
        if (answers.empty()) {
            return kBoxCancel;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    };
    app = std::make_unique<App>(ui);
}

void GuiTest::TearDown() {
    window.reset();
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(config_dir, ec);
}

MainWindow& GuiTest::open_window() {
    load_settings(*app);
    window = std::make_unique<MainWindow>(*app, ui);
    return *window;
}

void GuiTest::trigger(const char* menu_text) {
    QAction* action = window->find_action(menu_text);
    ASSERT_NE(action, nullptr) << menu_text;
    action->trigger();
}

std::string GuiTest::ini_contents() const {
    std::ifstream in(config_dir / "zentrak" / "zentrak.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace zk::gui::testing
