/*
 * Checks that the Flymaster and Top Navigator setup entries appear in the menus only when the
 * dispatch table has workers for them. It also checks that the power-off entry is a checkable
 * toggle stored in the FlymasterPwrOff setting.
 */
#include <QAction>

#include "app/jobs/dispatch_table.h"
#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

class InstrumentSetupTest : public GuiTest {};

TEST_F(InstrumentSetupTest, FlymasterAndTopNavigatorEntriesAreInTheMiscMenu) {
    // The table is set before open_window because the second test shows the entries depend on the
    // table present when the window is built.
    app->jobs.table = &standard_dispatch_table();
    open_window();
    for (const char* text : {"Write Flymaster IDs", "Write Flymaster Name", "Set Flymaster altitude alarm",
                             "Pwr off after log read", "Set UTC offset for TN"}) {
        EXPECT_NE(window->find_action(text), nullptr) << text;
    }
    QAction* power_off = window->find_action("Pwr off after log read");
    ASSERT_NE(power_off, nullptr);
    EXPECT_TRUE(power_off->isCheckable());
    EXPECT_EQ(app->settings.number("FlymasterPwrOff"), 0);
    trigger("Pwr off after log read");
    EXPECT_EQ(app->settings.number("FlymasterPwrOff"), 1);
}

TEST_F(InstrumentSetupTest, NoEntriesWithoutTheWorkers) {
    DispatchTable empty;
    app->jobs.table = &empty;
    open_window();
    EXPECT_EQ(window->find_action("Write Flymaster Name"), nullptr);
    EXPECT_EQ(window->find_action("Set UTC offset for TN"), nullptr);
}

}  // namespace
}  // namespace zk::gui::testing
