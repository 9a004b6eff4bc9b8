/*
 * Checks the message-box helpers against a scripted UI that records each box and hands back queued
 * answers. In a batch run with window mode 0, error, info and notice boxes are dropped, but yes/no
 * questions still reach the UI. command_guard refuses a command with -1 and a box when the view
 * mode is wrong or a transfer is busy.
 */
#include <gtest/gtest.h>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

TEST(Boxes, BatchWithoutWindowSuppressesOnlyErrorInfoAndNotice) {
    ScriptedUi ui;
    App app(ui);
    app.batch = BatchRecord{};
    app.batch->window_mode = 0;
    error_box(app, "E202 COM port read error", "Read GPS track log");
    info_box(app, "File written", "Save");
    notice_box(app, "3 points removed by filter(s)", "Analyze track");
    EXPECT_TRUE(ui.boxes.empty());
    // yes_no_box returns this queued answer, so the test can check that the question was both
    // recorded and answered.
    ui.box_answers.push_back(kBoxYes);
    EXPECT_EQ(yes_no_box(app, "Remove ?", "Read track log"), kBoxYes);
    ASSERT_EQ(ui.boxes.size(), 1U);
}

TEST(Boxes, GuardRefusesBusyAndWrongView) {
    ScriptedUi ui;
    App app(ui);
    app.view_mode = kViewWaypoints;
    // The box is captioned with the command name. Called without a view argument, the waypoints
    // view passes and only the busy flag can refuse.
    EXPECT_EQ(command_guard(app, "Copy track to clip board", kViewTrackLog), -1);
    EXPECT_EQ(ui.last_box_text(), "Incorrect view mode");
    app.jobs.transfer_busy = 1;
    EXPECT_EQ(command_guard(app, "Change view mode"), -1);
    EXPECT_EQ(ui.last_box_text(), "Busy GPS driver");
    EXPECT_EQ(ui.boxes.back().caption, "Change view mode");
    app.jobs.transfer_busy = 0;
    EXPECT_EQ(command_guard(app, "Change view mode"), 0);
}

}  // namespace
}  // namespace zk
