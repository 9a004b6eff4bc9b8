#include <QAction>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "core/jobs/dispatch.h"
#include "gui_fixture.h"
#include "shell/gui/gui_commands.h"
#include "shell/gui/list_model.h"

namespace zk::gui::testing {
namespace {

// Stands in for an instrument driver: three positions, no port.
int three_position_worker(DeviceJob& job) {
    // Times 1000, 1001 and 1002 give three distinct points for the track to hold after the read.
    for (uint32_t i = 0; i < 3; ++i) {
        TrackPoint p{};
        p.time = 1000 + i;
        p.gps_altitude = 5000;
        job.data.points.push_back(p);
    }
    return 0;
}

// Stands in for an instrument that never answers: runs until aborted.
int waiting_worker(DeviceJob& job) {
    // Polls the abort flag every 5 ms, so only an abort ends this worker, which then reports
    // failure.
    while (!job.aborted()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

class DeviceCommandTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Read track log gets the quick worker and read waypoints the waiting one; app->jobs.table
        // points at this fixture's table, which lives as long as the test.
        table.set(kAccessReadTrackLog, kProtocolGarminSerial, &three_position_worker);
        table.set(kAccessReadWaypoints, kProtocolGarminSerial, &waiting_worker);
        app->jobs.table = &table;
    }
    DispatchTable table;
};

TEST_F(DeviceCommandTest, OnlyBuiltInDevicesAppearWithTheirQuickButtons) {
    open_window();
    EXPECT_NE(window->find_action("Read &Garmin"), nullptr);
    EXPECT_EQ(window->find_action("Read &IQ-Compeo(+)/Competino(+)"), nullptr);
    EXPECT_EQ(window->find_action("Send to &Garmin"), nullptr);
    QStringList buttons;
    for (const QPushButton* b : window->findChildren<QPushButton*>()) {
        buttons << b->text();
    }
    EXPECT_TRUE(buttons.contains("Garmin (RS232)"));
    EXPECT_FALSE(buttons.contains("Compeo/Competino"));
}

TEST_F(DeviceCommandTest, ReadingOverAnUnsavedTrackAsksFirst) {
    open_window();
    trigger("&Test");
    // Cancel on the unsaved-track question keeps the 2201-point test track and starts no job.
    answers = {kBoxCancel};
    trigger("Read &Garmin");
    EXPECT_EQ(last_text(), "Continue without saving current track log ?");
    EXPECT_EQ(last_caption(), "Unsaved track log");
    EXPECT_EQ(app->track.count(), 2201);
    EXPECT_EQ(app->jobs.transfer_busy.load(), 0);

    answers = {kBoxOk};
    trigger("Read &Garmin");
    EXPECT_TRUE(wait_for_job_end(*app, 5000));
    // The job's end reaches the list model later, so this waits up to 50 × 10 ms for its three
    // rows.
    for (int i = 0; i < 50 && window->list_model()->rowCount() != 3; ++i) {
        QTest::qWait(10);
    }
    EXPECT_EQ(app->jobs.transfer_busy.load(), 0);
    EXPECT_EQ(app->track.count(), 3);
    EXPECT_EQ(window->list_model()->rowCount(), 3);
    EXPECT_EQ(app->view_mode, kViewTrackLog);
}

TEST_F(DeviceCommandTest, BusyRefusesDownloadsAndAbortActsOnlyWhileBusy) {
    open_window();
    window->abort_transfer();
    EXPECT_TRUE(ui.shown_boxes.empty());
    // Marks a transfer busy without any job, so the read is refused and abort has something to
    // clear.
    app->jobs.transfer_busy = 1;
    trigger("Read &Garmin");
    EXPECT_EQ(last_text(), "Busy GPS driver");
    window->abort_transfer();
    EXPECT_EQ(app->jobs.transfer_busy.load(), 0);
    EXPECT_EQ(last_text(), "Port not in use");
    EXPECT_EQ(last_caption(), "Abort GPS access");
}

TEST_F(DeviceCommandTest, ClosingDuringATransferAbortsItAndStillSaves) {
    open_window();
    // "Read &Garmin" of the Wpts menu (the Logs menu has one of the same name).
    QAction* read_waypoints = nullptr;
    for (QAction* a : window->findChildren<QAction*>()) {
        // The Wpts entry is the one with the same text that find_action does not return.
        if (a->text() == "Read &Garmin" && a != window->find_action("Read &Garmin")) read_waypoints = a;
    }
    ASSERT_NE(read_waypoints, nullptr);
    read_waypoints->trigger();
    EXPECT_EQ(app->jobs.transfer_busy.load(), 1);
    // Closing aborts the waiting worker, clears the busy flag and still writes the settings, which
    // hold PortName=COM1.
    window->close();
    EXPECT_EQ(app->jobs.transfer_busy.load(), 0);
    EXPECT_TRUE(wait_for_job_end(*app, 100));
    EXPECT_TRUE(app->track.empty());
    EXPECT_NE(ini_contents().find("PortName=COM1"), std::string::npos);
}

TEST_F(GuiTest, LoopGapField) {
    struct Case {
        const char* text;
        int result;
        int32_t stored;
        const char* message;
    };
    const Case cases[] = {
        {"1200", 0, 1200, ""},
        {" 0 ", 0, 0, ""},
        {"", -1, 800, "Missing input"},
        {"   ", -1, 800, "Missing input"},
        {"12a", -1, 800, "Bad input"},
        {"-5", -1, 800, "Bad input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from 800, the value every failing case must leave unchanged.
        app->settings.set_number("LoopFlightGap", 800);
        ui.shown_boxes.clear();
        EXPECT_EQ(set_loop_gap_text(*app, c.text), c.result);
        EXPECT_EQ(app->settings.number("LoopFlightGap"), c.stored);
        EXPECT_EQ(last_text(), c.message);
        if (c.result != 0) {
            EXPECT_EQ(last_caption(), "Set gap distance");
        }
    }
}

}  // namespace
}  // namespace zk::gui::testing
