// Long work behind a progress dialog: the window's thread keeps running
// events while it goes on, and the dialog's Cancel reaches the work.
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui_fixture.h"
#include "shell/gui/progress_run.h"

namespace zk::gui::testing {
namespace {

TEST_F(GuiTest, ConversionRunsWhileTheWindowKeepsServingEvents) {
    open_window();
    const std::filesystem::path igc = config_dir / "marcourt.igc";
    std::filesystem::copy_file(std::filesystem::path(ZK_SHARED_DIR) / "flights" / "marcourt.igc", igc);
    // Every file dialog answers with the copied flight, so the .kml is written beside it in the
    // test folder.
    ui.answer_file = [&](const FileRequest&, bool) -> std::optional<std::string> { return igc.string(); };
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The timer runs on the window's thread; ticks that rise while trigger is running show that
    // events were served during the conversion.
    timer.start(20);
    trigger("Convert .igc files to .kml");
    EXPECT_TRUE(std::filesystem::exists(config_dir / "marcourt.kml"));
    EXPECT_GT(ticks, 3);  // the conversion pauses 200 ms after reading alone
    EXPECT_TRUE(ui.shown_boxes.empty()) << last_text();
}

TEST_F(GuiTest, CancelInTheProgressDialogReachesTheWork) {
    MainWindow& w = open_window();
    // Fires 50 ms after the event loop starts inside run_with_progress. It finds the progress
    // dialog among the window's children and presses its first push button.
    QTimer::singleShot(50, [&w] {
        auto* dialog = w.findChild<QProgressDialog*>();
        ASSERT_NE(dialog, nullptr);
        auto* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    bool saw_cancel = false;
    run_with_progress(&w, "Work", [&](const ProgressSink& sink) {
        sink.report(0, 2, "first");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Checks the sink's cancel flag every 5 ms and gives up after 10 s, so a cancel that never
        // arrives fails the test instead of hanging it.
        while (!sink.cancel && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        saw_cancel = sink.cancel;
    });
    EXPECT_TRUE(saw_cancel);
}

}  // namespace
}  // namespace zk::gui::testing
