// A fresh application object and main window per test, with a private
// settings folder and boxes answered instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "core/app/app.h"
#include "shell/gui/main_window.h"
#include "shell/gui/qt_ui.h"

namespace zk::gui::testing {

// The one QApplication of the test program (kept for the whole run).
QApplication& qt_app();

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the window; settings are loaded from the private folder first.
    MainWindow& open_window();
    void trigger(const char* menu_text);

    std::string last_text() const { return ui.shown_boxes.empty() ? "" : ui.shown_boxes.back().text; }
    std::string last_caption() const { return ui.shown_boxes.empty() ? "" : ui.shown_boxes.back().caption; }
    std::string ini_contents() const;

    std::filesystem::path config_dir;
    std::deque<int> answers;  // answers for the question boxes, Cancel when empty
    QtUi ui;
    std::unique_ptr<App> app;
    std::unique_ptr<MainWindow> window;
};

}  // namespace zk::gui::testing
