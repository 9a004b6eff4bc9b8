// Starting and finishing a batch job inside the program (no instrument).
#include <gtest/gtest.h>

#include "core/app/app.h"
#include "app/batch/batch_runner.h"
#include "app/batch/command_line.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// The dispatch table is empty, so no job can find a worker to start.
struct Fixture {
    ScriptedUi ui;
    App app{ui};
    DispatchTable no_workers;
    Fixture() { app.jobs.table = &no_workers; }
};

TEST(BatchRunner, JobThatCannotStartFailsAndClosesWithExit) {
    Fixture f;
    ASSERT_EQ(parse_command_line(f.app, "/GPS=IQCOMPEO /IGC_LOG=out/ /EXIT /COM=7"), 0);
    // With no worker, batch_start shows the message and sets the failure flag to 1, so an /EXIT
    // run does not end as a success.
    EXPECT_EQ(batch_start(f.app), -1);
    EXPECT_EQ(f.ui.last_box_text(), "Unsupported access function");
    EXPECT_EQ(f.app.jobs.last_transfer_failed.load(), 1);  // not a silent success
    // The /COM value is applied to PortName even though the job never started.
    EXPECT_EQ(f.app.settings.text("PortName"), "COM7");
}

TEST(BatchRunner, StepWithoutExitFreesTheRecordAndGivesThePortBack) {
    Fixture f;
    const std::string configured = f.app.settings.text("PortName");
    ASSERT_EQ(parse_command_line(f.app, "/GPS=IQCOMPEO /IGC_LOG=out/ /COM=12"), 0);
    EXPECT_EQ(batch_start(f.app), 0);
    // Port 12 becomes the device path \\.\COM12 while the batch runs. When a step ends without
    // /EXIT, the record is freed and the configured name comes back.
    EXPECT_EQ(f.app.settings.text("PortName"), "\\\\.\\COM12");
    EXPECT_EQ(batch_step_done(f.app, 1, 0), 0);
    EXPECT_FALSE(f.app.batch.has_value());
    EXPECT_EQ(f.app.settings.text("PortName"), configured);
}

TEST(BatchRunner, StepWithExitClosesAndKeepsTheRecord) {
    Fixture f;
    ASSERT_EQ(parse_command_line(f.app, "/GPS=IQCOMPEO /IGC_LOG=out/ /EXIT"), 0);
    // With /EXIT the step returns 1 and the record stays.
    EXPECT_EQ(batch_step_done(f.app, 1, 0), 1);
    EXPECT_TRUE(f.app.batch.has_value());
    EXPECT_EQ(batch_step_done(f.app, 2, 1), 0);  // competition code: not a batch step
}

}  // namespace
}  // namespace zk
