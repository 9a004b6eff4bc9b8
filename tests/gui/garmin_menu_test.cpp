// Misc > Garmin: the selected waypoints go to a Garmin as one track log.
#include <QAction>

#include <atomic>

#include "core/jobs/dispatch.h"
#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

// Waypoint count the counting worker received. -1 means it never ran; SetUp resets it so an
// earlier test's upload cannot satisfy a later one.
std::atomic<int> uploaded{-1};

int counting_upload_worker(DeviceJob& job) {
    uploaded = static_cast<int>(job.data.waypoints.size());
    return 0;
}

class GarminMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        uploaded = -1;
        // Serial and USB slots both get the counting worker, so the COM and USB menu entries end
        // in the same place.
        table.set(kAccessUploadTrackLog, kProtocolGarminSerial, &counting_upload_worker);
        table.set(kAccessUploadTrackLog, kProtocolGarminUsb, &counting_upload_worker);
        app->jobs.table = &table;
    }
    DispatchTable table;
};

TEST_F(GarminMenuTest, SelectedWaypointsGoUpAsATrackLog) {
    for (int i = 0; i < 4; ++i) {
        Waypoint w;
        w.set_id("WP" + std::to_string(i));
        app->waypoints.items.push_back(w);
    }
    open_window();
    trigger("&Waypoints");
    trigger("Send wpts. as Garmin log (COM)");
    EXPECT_EQ(last_text(), "No waypoints selected");
    EXPECT_EQ(last_caption(), "Upload wpts. as a track log");

    trigger("Select &all");
    trigger("Send wpts. as Garmin log (USB)");
    // The upload runs as a job, so the count is read only after the job ends (within 10000 ms).
    // transfer_busy back at 0 shows the job let go of its busy flag.
    EXPECT_TRUE(wait_for_job_end(*app, 10000));
    EXPECT_EQ(uploaded.load(), 4);
    EXPECT_EQ(app->jobs.transfer_busy.load(), 0);
}

}  // namespace
}  // namespace zk::gui::testing
