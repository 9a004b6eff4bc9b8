// The user interface of a run without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "app/batch/headless_ui.h"

namespace zk {
namespace {

// Captures what the Ui writes to its two streams.
struct Streams {
    // Temporary files receive the Ui's output and error streams, so the test can read back exactly
    // what was printed.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~Streams() {
        std::fclose(out);
        std::fclose(err);
    }
    // Flushes before rewinding, so buffered output is in the file, then reads it from the start.
    static std::string text(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) s += static_cast<char>(c);
        return s;
    }
};

// With nobody to answer, a confirm or a three-way question gets Cancel, a yes/no question gets No,
// and an error box gets Ok. Each goes to the error stream as "caption: text -> answer"; an error
// line has no arrow.
TEST(HeadlessUi, QuestionsTakeTheSafeAnswerAndSaySo) {
    Streams s;
    // false tells the Ui that its caller has not logged the box texts, so the Ui prints them
    // itself (compare the next test).
    HeadlessUi ui([] { return false; }, s.out, s.err);
    EXPECT_EQ(ui.box(BoxKind::Confirm, "File already exists, overwrite ?", "File creation"), kBoxCancel);
    EXPECT_EQ(ui.box(BoxKind::YesNo, "Remove ?", "Read track log"), kBoxNo);
    EXPECT_EQ(ui.box(BoxKind::YesNoCancel, "Save ?", "Exit"), kBoxCancel);
    EXPECT_EQ(ui.box(BoxKind::Error, "E202 COM port read error", "Read GPS track log"), kBoxOk);
    // Nobody can choose flights: every part is kept, none is lost.
    const SplitLogAnswer split = ui.split_log_dialog(SplitLogRequest{"Split track (COM1)", "", {"a", "b"}});
    EXPECT_TRUE(split.ok);
    // Every row is selected, so both parts are kept. The message counts them as "2 parts" and
    // names /NOSPLIT.
    EXPECT_EQ(split.selected_rows, (std::vector<int>{0, 1}));
    EXPECT_EQ(ui.track_list_dialog(TrackListRequest{"Track List (COM1, COMPEO)", {"01"}}).button,
              TrackListButton::Cancel);
    const std::string err = Streams::text(s.err);
    EXPECT_NE(err.find("File creation: File already exists, overwrite ? -> Cancel"), std::string::npos);
    EXPECT_NE(err.find("Read track log: Remove ? -> No"), std::string::npos);
    EXPECT_NE(err.find("Exit: Save ? -> Cancel"), std::string::npos);
    EXPECT_NE(err.find("Read GPS track log: E202 COM port read error\n"), std::string::npos);
    EXPECT_NE(err.find("Split track (COM1): The track contains 2 parts -> all kept"), std::string::npos);
    EXPECT_NE(err.find("/NOSPLIT"), std::string::npos);
    EXPECT_NE(err.find("Track List (COM1, COMPEO): Which flights? -> Cancel"), std::string::npos);
    // Nothing from boxes or dialogs goes to standard output.
    EXPECT_EQ(Streams::text(s.out), "");
}

// When the caller logs boxes, the texts are left out, but a question's answer is still printed,
// with nothing before the arrow.
TEST(HeadlessUi, BoxesLoggedByTheCallerAreNotPrintedTwice) {
    Streams s;
    HeadlessUi ui([] { return true; }, s.out, s.err);
    ui.box(BoxKind::Error, "Bad GPS type", "Parsing command line");
    ui.box(BoxKind::YesNo, "Remove ?", "Read track log");
    const std::string err = Streams::text(s.err);
    EXPECT_EQ(err.find("Bad GPS type"), std::string::npos);
    EXPECT_EQ(err.find("Remove ?"), std::string::npos);  // the question itself is already in the log
    EXPECT_NE(err.find("Read track log: -> No"), std::string::npos);
}

// Status and detail texts each become one line on standard output, unlike boxes.
TEST(HeadlessUi, StatusLinesGoToStandardOutput) {
    Streams s;
    HeadlessUi ui([] { return false; }, s.out, s.err);
    ui.set_status("Connecting to GPS (30)");
    ui.set_detail("Flymaster GpsSD");
    EXPECT_EQ(Streams::text(s.out), "Connecting to GPS (30)\nFlymaster GpsSD\n");
}

// Tasks posted from the worker thread run inside run in posting order. run returns once the last
// task has set done and the predicate becomes true.
TEST(HeadlessUi, LoopRunsTasksPostedFromOtherThreadsInOrder) {
    Streams s;
    HeadlessUi ui([] { return false; }, s.out, s.err);
    std::vector<int> ran;
    bool done = false;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) ui.post([&ran, i] { ran.push_back(i); });
        ui.post([&done] { done = true; });
    });
    ui.run([&] { return done; }, 10);
    worker.join();
    ASSERT_EQ(ran.size(), 50U);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace zk
