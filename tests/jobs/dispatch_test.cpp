// The dispatcher, abort requests, the end of a job and the completion callbacks,
// driven with workers registered in a test table (no instrument involved).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/app/app.h"
#include "app/jobs/completion.h"
#include "core/jobs/dispatch.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

using namespace std::chrono_literals;

// What the workers saw, for the assertions (set on the worker thread).
struct Seen {
    // Atomic because workers increment it on their thread while the test reads it; the other
    // fields are read only after wait_for_job_end.
    std::atomic<int> runs{0};
    std::string port_name;
    int32_t parameter = 0;
    int32_t count = 0;
    std::size_t points = 0;
    bool debug_was_empty = false;
};
// A global, because a worker is a plain function that receives only its job.
Seen g_seen;

// Waits until aborted (at most 10 s), then fails.
int waiting_worker(DeviceJob& job) {
    // The abort test expects sleep_ms to return within 100 ms of an abort, not after the full 10
    // s.
    ++g_seen.runs;
    job.sleep_ms(10000);
    return job.aborted() ? -1 : 0;
}

// Records what the dispatcher filled in, then succeeds.
int recording_worker(DeviceJob& job) {
    g_seen.port_name = job.port_name;
    g_seen.parameter = job.parameter;
    g_seen.count = job.count;
    g_seen.points = job.data.points.size();
    // Taken before anything else runs, to show that the dispatcher emptied the debug buffer.
    g_seen.debug_was_empty = job.app->debug.empty();
    ++g_seen.runs;
    return 0;
}

// A download that ignores an abort and finishes normally a moment later.
int finishing_download(DeviceJob& job) {
    // Finishes and fills results even when aborted, so a test can show that an aborted job
    // installs nothing despite returning 0.
    job.sleep_ms(10000);
    job.data.points.assign(3, TrackPoint{});
    // The three points get times 1000 to 1002, and only the first marks a segment start.
    for (uint32_t i = 0; i < 3; ++i) job.data.points[i].time = 1000 + i;
    job.data.points[0].flags = kSegmentStart;
    job.result_source_kind = SourceKind::Flymaster;
    job.result_utc_times = 1;
    job.result_has_pressure_altitude = 1;
    job.result_trusted_download = 1;
    job.result_identity.instrument_name = "GpsSim";
    return 0;
}

// A download that completes at once with points, or fails when the parameter is negative.
int quick_download(DeviceJob& job) {
    // A negative parameter makes the download fail, which drives the failure path of the
    // completion.
    if (job.parameter < 0) return -1;
    job.data.points.assign(2, TrackPoint{});
    job.data.points[1].time = 60;
    job.result_source_kind = SourceKind::Flymaster;
    job.result_identity.instrument_name = "GpsSim";
    job.result_identity.owner_tag = "Owner";
    return 0;
}

int quick_waypoints(DeviceJob& job) {
    // Returns -2 here, a nonzero result other than -1.
    if (job.parameter < 0) return -2;
    job.data.waypoints.assign(4, Waypoint{});
    job.data.waypoints[2].set_id("TOP");
    return 0;
}

// Registers only test workers in the fixture's own table, so no instrument is involved; the port
// name setting is what FillsTheJob expects to see in the job.
class DispatchTest : public ::testing::Test {
protected:
    DispatchTest() {
        g_seen.runs = 0;
        table.set(kAccessReadTrackLog, kProtocolFlytec, &waiting_worker);
        table.set(kAccessReadWaypoints, kProtocolFlytec, &recording_worker);
        table.set(kAccessReadWaypoints, kProtocolGarminUsb, &recording_worker);
        table.set(kAccessReadTrackLog, kProtocolFlymaster, &finishing_download);
        table.set(kAccessReadTrackLog, kProtocolMlr, &quick_download);
        table.set(kAccessReadWaypoints, kProtocolMlr, &quick_waypoints);
        app.jobs.table = &table;
        app.settings.set_text("PortName", "COM3");
    }
    // Waits for any running worker before the members it uses are destroyed.
    ~DispatchTest() override { wait_for_job_end(app, 5000); }

    // Forwards to dispatch_job with no callback and empty data unless the caller gives them.
    int start(int access, int protocol, int parameter, CompletionFn done = {}, JobData data = {}) {
        return dispatch_job(app, access, protocol, parameter, std::move(done), std::move(data));
    }

    ScriptedUi ui;
    DispatchTable table;
    // Declared after ui, so ui is already constructed when app is built with it.
    App app{ui};
};

TEST_F(DispatchTest, RefusesBadCoordinatesWithOneBox) {
    struct Case {
        int access, protocol;
        const char* message;
    };
    // Access 10 and -1 and protocol 20 and -1 are out of range; the last case is in range but has
    // no worker in the table.
    const Case cases[] = {
        {10, 0, "Bad access type"},
        {-1, 0, "Bad access type"},
        {0, 20, "Bad protocol type"},
        {0, -1, "Bad protocol type"},
        {kAccessReadInstrumentData, kProtocolGarminSerial, "Unsupported access function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui.boxes.clear();
        // Set before each case to show that a refused dispatch clears the failure flag.
        app.jobs.last_transfer_failed = 1;
        EXPECT_EQ(start(c.access, c.protocol, 0), -1);
        ASSERT_EQ(ui.boxes.size(), 1U);
        EXPECT_EQ(ui.boxes[0].text, c.message);
        EXPECT_EQ(ui.boxes[0].caption, "GPS access");
        EXPECT_EQ(app.jobs.last_transfer_failed, 0);
        EXPECT_EQ(app.jobs.current_job, nullptr);
        EXPECT_EQ(app.jobs.transfer_busy, 0);
    }
}

TEST_F(DispatchTest, ProgramTableRefusesInstrumentDataOverGarmin) {
    // With no test table, the dispatcher is expected to use the program's own table, which refuses
    // this pair.
    app.jobs.table = nullptr;
    EXPECT_EQ(start(kAccessReadInstrumentData, kProtocolGarminSerial, 0), -1);
    EXPECT_EQ(ui.last_box_text(), "Unsupported access function");
}

TEST_F(DispatchTest, SecondDispatchWhileRunningLeavesTheJobAlone) {
    ASSERT_EQ(start(kAccessReadTrackLog, kProtocolFlytec, 0), 0);
    DeviceJob* running = nullptr;
    {
        // The job pointer is read under job_lock.
        const std::lock_guard lock(app.jobs.job_lock);
        running = app.jobs.current_job;
    }
    ASSERT_NE(running, nullptr);

    JobData data;
    data.waypoints.assign(5, Waypoint{});
    // A second dispatch while a job runs is refused, and the running job is neither replaced nor
    // aborted.
    EXPECT_EQ(dispatch_job(app, kAccessReadWaypoints, kProtocolFlytec, 0, {}, std::move(data)), -1);
    EXPECT_EQ(ui.last_box_text(), "Port/USB is being used");
    EXPECT_EQ(data.waypoints.size(), 5U) << "a refused dispatch leaves the data with the caller";
    {
        const std::lock_guard lock(app.jobs.job_lock);
        EXPECT_EQ(app.jobs.current_job, running);
        EXPECT_FALSE(running->aborted());
    }
    EXPECT_EQ(app.jobs.transfer_busy, 1);

    // One run after the abort shows that the refused dispatch started no second worker.
    EXPECT_EQ(request_abort(app), 0);
    EXPECT_TRUE(wait_for_job_end(app, 1000));
    EXPECT_EQ(g_seen.runs, 1);
}

TEST_F(DispatchTest, FillsTheJobAndClearsTheDebugBuffer) {
    app.debug.append_text("old bytes");
    JobData data;
    data.points.assign(7, TrackPoint{});
    // The parameter is passed through as 57600, and count is expected to match the 7 points handed
    // in.
    ASSERT_EQ(start(kAccessReadWaypoints, kProtocolFlytec, 57600, {}, std::move(data)), 0);
    ASSERT_TRUE(wait_for_job_end(app, 1000));
    EXPECT_TRUE(g_seen.debug_was_empty);
    EXPECT_EQ(g_seen.port_name, "COM3");
    EXPECT_EQ(g_seen.parameter, 57600);
    EXPECT_EQ(g_seen.count, 7);
    EXPECT_EQ(g_seen.points, 7U);
    EXPECT_EQ(app.jobs.transfer_busy, 0) << "a job without a callback clears the busy flag";

    // Garmin USB takes neither the port name nor the parameter.
    ASSERT_EQ(start(kAccessReadWaypoints, kProtocolGarminUsb, 57600), 0);
    ASSERT_TRUE(wait_for_job_end(app, 1000));
    EXPECT_EQ(g_seen.port_name, "");
    EXPECT_EQ(g_seen.parameter, 0);
}

TEST_F(DispatchTest, AbortWithoutJobAndDuringSleep) {
    // With no job running, an abort is refused with a box of its own.
    EXPECT_EQ(request_abort(app), -1);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, "Port not in use");
    EXPECT_EQ(ui.boxes[0].caption, "Abort GPS access");

    ASSERT_EQ(start(kAccessReadTrackLog, kProtocolFlytec, 0), 0);
    // Gives the worker time to enter its 10 s sleep before the abort.
    std::this_thread::sleep_for(50ms);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(request_abort(app), 0);
    EXPECT_TRUE(wait_for_job_end(app, 100)) << "the job's sleep wakes on abort";
    // The abort must cut the sleep short: under 100 ms instead of 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms);
    EXPECT_EQ(ui.last_status(), "Aborting transfer");
}

TEST_F(DispatchTest, AbortWhileDownloadFinishesInstallsNothing) {
    app.track.points.clear();  // cleared when the download started
    ASSERT_EQ(start(kAccessReadTrackLog, kProtocolFlymaster, 0, &complete_track_download), 0);
    // The Abort button: busy off first, then the request.
    app.jobs.transfer_busy = 0;
    ASSERT_EQ(request_abort(app), 0);
    ASSERT_TRUE(wait_for_job_end(app, 1000));
    // The worker returned 0 with three points, yet nothing is installed and no failure is
    // recorded.
    EXPECT_TRUE(app.track.points.empty());
    EXPECT_EQ(app.track.instrument_name, "");
    EXPECT_EQ(app.jobs.last_transfer_failed, 0);
    EXPECT_EQ(app.jobs.transfer_busy, 0);
}

TEST_F(DispatchTest, TrackDownloadInstallsAndReportsToTheBatch) {
    app.batch.emplace();
    std::vector<std::pair<int, int>> completions;
    // Records each (code, success) pair the completion reports, for comparison at the end.
    app.completion_handler = [&](int code, int success) { completions.emplace_back(code, success); };
    // Stale raw text must be cleared on install, because this source brings none.
    app.track.raw_igc.bytes = "stale";

    ASSERT_EQ(start(kAccessReadTrackLog, kProtocolMlr, 0, &complete_track_download), 0);
    ASSERT_TRUE(wait_for_job_end(app, 1000));
    // Runs the work posted to the UI, before the install and the handler calls are checked.
    ui.run_posted();
    ASSERT_EQ(app.track.points.size(), 2U);
    EXPECT_EQ(app.track.points[1].time, 60U);
    EXPECT_EQ(app.track.source_kind, SourceKind::Flymaster);
    EXPECT_EQ(app.track.protocol, kProtocolMlr);
    EXPECT_EQ(app.track.instrument_name, "GpsSim");
    EXPECT_EQ(app.track.owner_tag, "Owner");
    EXPECT_TRUE(app.track.raw_igc.empty()) << "this source brings no raw IGC text";
    EXPECT_NE(app.track.download_time.year, 0);
    EXPECT_EQ(app.jobs.transfer_busy, 0);
    EXPECT_EQ(app.jobs.last_transfer_failed, 0);
    // Exactly one report, with code 1 and success 1.
    EXPECT_EQ(completions, (std::vector<std::pair<int, int>>{{1, 1}}));

    // A failed download keeps the installed track, marks the failure and reports it.
    completions.clear();
    // Parameter -1 makes quick_download fail.
    ASSERT_EQ(start(kAccessReadTrackLog, kProtocolMlr, -1, &complete_track_download), 0);
    ASSERT_TRUE(wait_for_job_end(app, 1000));
    ui.run_posted();
    EXPECT_EQ(app.track.points.size(), 2U);
    EXPECT_EQ(app.jobs.last_transfer_failed, 1);
    EXPECT_EQ(app.jobs.transfer_busy, 0);
    EXPECT_EQ(completions, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(DispatchTest, WaypointDownloadInstallsOnlyOnZero) {
    ASSERT_EQ(start(kAccessReadWaypoints, kProtocolMlr, 0, &complete_waypoint_download), 0);
    ASSERT_TRUE(wait_for_job_end(app, 1000));
    ASSERT_EQ(app.waypoints.items.size(), 4U);
    EXPECT_EQ(app.waypoints.items[2].id_text(), "TOP");
    EXPECT_EQ(app.jobs.last_transfer_failed, 0);

    // quick_waypoints returns -2 for a negative parameter; the four installed waypoints must stay.
    ASSERT_EQ(start(kAccessReadWaypoints, kProtocolMlr, -1, &complete_waypoint_download), 0);
    ASSERT_TRUE(wait_for_job_end(app, 1000));
    EXPECT_EQ(app.waypoints.items.size(), 4U);
    EXPECT_EQ(app.jobs.last_transfer_failed, 1);
    EXPECT_EQ(app.jobs.transfer_busy, 0);
}

// A command-server job reports to its client and is handed back at its end.
class RecordingSink : public RemoteSink {
public:
    // Each report gets a prefix (S:, D:, E:), and errors put the caption before the text, so one
    // list shows order and kind.
    void status(std::string_view t) override { lines.push_back("S:" + std::string(t)); }
    void detail(std::string_view t) override { lines.push_back("D:" + std::string(t)); }
    void error(std::string_view t, std::string_view c) override {
        lines.push_back("E:" + std::string(c) + ":" + std::string(t));
    }
    void job_ended(DeviceJob&) override { lines.emplace_back("end"); }
    std::vector<std::string> lines;
};

int reporting_worker(DeviceJob& job) {
    // Each % is filled in order from the list, giving "Block 3 of 12".
    report_status(job, "Block % of %", {3, 12});
    report_detail(job, "Flytec 6030");
    report_error(job, "E202 COM port read error", "Read track log");
    return -1;
}

// The job is built by hand and run_worker is called on this thread; with a remote sink set,
// reports go to the sink and not to UI boxes or statuses.
TEST_F(DispatchTest, RemoteJobReportsToItsClient) {
    RecordingSink sink;
    DeviceJob job;
    job.app = &app;
    job.remote = &sink;
    app.jobs.transfer_busy = 1;  // a command of the window is busy meanwhile
    run_worker(job, &reporting_worker);
    EXPECT_EQ(job.result, -1);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"S:Block 3 of 12", "D:Flytec 6030",
                                                    "E:Read track log:E202 COM port read error", "end"}));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.statuses.empty());
    EXPECT_EQ(app.jobs.transfer_busy, 1) << "a server job leaves the window's flag alone";
    // Cleared so the fixture ends with no transfer marked busy.
    app.jobs.transfer_busy = 0;
}

// The App is destroyed while waiting_worker sleeps for 10 s; the whole block taking under 2 s
// shows that closing aborts the job and waits for it.
TEST(JobStateTest, ClosingTheApplicationStopsARunningJob) {
    ScriptedUi ui;
    DispatchTable table;
    table.set(kAccessReadTrackLog, kProtocolFlytec, &waiting_worker);
    const auto begin = std::chrono::steady_clock::now();
    {
        App app(ui);
        app.jobs.table = &table;
        app.batch.emplace();  // the completion reads it while the application goes away
        ASSERT_EQ(dispatch_job(app, kAccessReadTrackLog, kProtocolFlytec, 0, &complete_track_download), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

}  // namespace
}  // namespace zk
