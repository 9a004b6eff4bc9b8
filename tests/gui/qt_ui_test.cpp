/*
 * Checks the Qt user interface's thread rules and its file-name helpers. A box requested from a
 * worker thread runs on the main thread and blocks the worker until the scripted answer_box
 * replies. post only queues work, which runs once the test spins the event loop. Other tests check
 * that a real QMessageBox is wide enough for a long caption, how complete_file_name treats a table
 * of names, and how choose_save_file handles a queue of picked names.
 */
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fstream>
#include <thread>

#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

// Spins the main loop until done is set (or about five seconds pass).
void process_until(const std::atomic<bool>& done) {
    // QTest::qWait runs the event loop while it waits, which is what lets work queued by the
    // worker execute on this thread; without it the worker's box call would never be answered.
    for (int i = 0; i < 500 && !done; ++i) {
        QTest::qWait(10);
    }
}

// The stub answer_box records which thread showed the box and answers Yes to a YesNo box, so
// result proves that the answer travelled back to the worker.
TEST_F(GuiTest, BoxFromAWorkerRunsOnTheMainThreadAndWaitsForTheAnswer) {
    QThread* const main_thread = QThread::currentThread();
    QThread* box_thread = nullptr;
    ui.answer_box = [&](const QtUi::ShownBox& shown) {
        box_thread = QThread::currentThread();
        return shown.kind == BoxKind::YesNo ? kBoxYes : kBoxOk;
    };
    std::atomic<bool> done{false};
    int result = 0;
    std::thread worker([&] {
        result = app->ui->box(BoxKind::YesNo, "Remove ?", "Read track log");
        done = true;
    });
    // The test has not spun the event loop yet, so after 50 ms the worker must still be blocked
    // inside box.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);  // waits for the main loop to show the box
    process_until(done);
    worker.join();
    EXPECT_EQ(result, kBoxYes);
    EXPECT_EQ(box_thread, main_thread);
    ASSERT_EQ(ui.shown_boxes.size(), 1u);
    EXPECT_EQ(ui.shown_boxes[0].caption, "Read track log");
}

TEST_F(GuiTest, WorkerReportsArriveOnTheMainThread) {
    open_window();
    QThread* const main_thread = QThread::currentThread();
    QThread* task_thread = nullptr;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        app->ui->set_status("Block 3");
        app->ui->post([&] {
            task_thread = QThread::currentThread();
            done = true;
        });
    });
    worker.join();
    EXPECT_FALSE(done);  // posted, not run
    process_until(done);
    EXPECT_EQ(task_thread, main_thread);
    EXPECT_EQ(window->status_line()->text(), "Block 3");
}

TEST(MessageBoxCaption, LongCaptionIsNotCutOff) {
    qt_app();
    QMessageBox box;
    box.setWindowTitle("Parsing OpenAir airspace file");
    box.setText("Bad line");
    box.setIcon(QMessageBox::Critical);
    make_room_for_caption(box);
    box.show();
    EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance(box.windowTitle()) + 100);
}

TEST(FileNameRule, ExtensionIsAddedOnlyWhenMissingAndTheFirstFilterWasUsed) {
    struct Case {
        std::string name;
        bool first_filter;
        bool ok;
        std::string result;
    };
    // This name is 265 characters long. The cases show that completing it with .log is refused and
    // leaves it unchanged, while the same name already ending in .log is accepted.
    const std::string long_name = "/tmp/" + std::string(260, 'a');
    const Case cases[] = {
        {"/tmp/flight", true, true, "/tmp/flight.log"},
        {"/tmp/flight.txt", true, true, "/tmp/flight.txt"},
        {"/tmp/a.dir/flight", true, true, "/tmp/a.dir/flight.log"},
        {"/tmp/flight", false, true, "/tmp/flight"},
        {long_name, true, false, long_name},
        {long_name + ".log", true, true, long_name + ".log"},
    };
    // complete_file_name edits its argument, so each case works on a copy. The a.dir case shows
    // that a dot in a folder name does not count as an extension.
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(complete_file_name(name, ".log", c.first_filter), c.ok) << c.name;
        EXPECT_EQ(name, c.result);
    }
}

TEST(FileNameRule, FiltersAndFolder) {
    FileRequest request;
    request.type_name = "Log files";
    request.extension = ".log";
    EXPECT_EQ(file_filters(request), QStringList({"Log files (*.log)", "All Files (*)"}));
    EXPECT_EQ(folder_of("/home/pilot/logs/a.log"), "/home/pilot/logs");
    EXPECT_EQ(folder_of("a.log"), "");
}

TEST_F(GuiTest, SaveDialogAppendsTheExtensionAndRefusesTooLongNames) {
    // The dialog only chooses: whoever writes the file asks before replacing it.
    const std::string existing = (config_dir / "old.igc").string();
    std::ofstream(existing) << "x";
    // There are three picks for three calls, taken in order: a 300-character name, an existing
    // file that already ends in .igc, and a name without an extension.
    std::deque<std::string> picks = {std::string(300, 'n'), existing, (config_dir / "new").string()};
    ui.answer_file = [&](const FileRequest&, bool) -> std::optional<std::string> {
        auto pick = picks.front();
        picks.pop_front();
        return pick;
    };
    FileRequest request{"Save track log", "IGC track log files", ".igc", config_dir.string(), ""};
    EXPECT_EQ(ui.choose_save_file(request), std::nullopt);
    EXPECT_EQ(last_text(), "Too long file name");
    EXPECT_EQ(last_caption(), "Error opening file");
    ui.shown_boxes.clear();
    EXPECT_EQ(ui.choose_save_file(request), existing);
    EXPECT_EQ(ui.choose_save_file(request), (config_dir / "new.igc").string());
    EXPECT_TRUE(ui.shown_boxes.empty());
}

}  // namespace
}  // namespace zk::gui::testing
