// Aircotec transfers end to end: the real workers and serial code against the
// emulated instrument on a pseudo-terminal. The instrument starts sending once
// the program has opened the port.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/geodesy/units.h"
#include "core/ui/scripted_ui.h"
#include "sim/aircotec/aircotec_instrument.h"
#include "sim/emulator.h"
#include "sim/igc_fixes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

std::vector<sim::IgcFix> flight(const std::string& name) {
    return sim::igc_fixes(sim::read_whole_file(std::string(ZK_SHARED_DIR) + "/flights/" + name));
}

// The positions of the kept fixes; unit: degrees per position unit.
std::vector<TrackPoint> expected_points(const std::vector<sim::IgcFix>& kept, double to_semicircles, int format) {
    // Builds the track the decoder should produce from the kept fixes. Only the first point starts
    // a segment, and the altitude is scaled by ten. Format 0 carries no GPS altitude, and format 1
    // carries no pressure altitude.
    std::vector<TrackPoint> points;
    for (const sim::IgcFix& f : kept) {
        TrackPoint p;
        p.flags = points.empty() ? kSegmentStart : 0;
        p.time = f.time;
        p.latitude = static_cast<int32_t>(std::lround(f.latitude * to_semicircles));
        p.longitude = static_cast<int32_t>(std::lround(f.longitude * to_semicircles));
        p.gps_altitude = format == 0 ? 0 : f.gps_altitude * 10;
        p.pressure_altitude = format == 1 ? 0 : f.pressure_altitude;
        points.push_back(p);
    }
    return points;
}

class AircotecEmulatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The standard table dispatches to the real transfer workers.
        app.jobs.table = &standard_dispatch_table();
        char templ[] = "/tmp/zk-aircotec-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        emulator.reset();
        fs::remove_all(dir);
    }

    void start(sim::AircotecConfig config) {
        emulator.reset();
        auto made = std::make_unique<sim::AircotecInstrument>(std::move(config));
        // The pointer stays valid only while the emulator owns the instrument, that is until the
        // next start() or TearDown.
        instrument = made.get();
        emulator = std::make_unique<sim::Emulator>(std::move(made), (dir / "aircotec").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
        // The program opens whatever port PortName names, here the emulator's link.
        app.settings.set_text("PortName", emulator->link_path());
    }

    int run(int access, int protocol, void (*complete)(DeviceJob&), JobData data = {}) {
        int result = -99;
        // The completion callback stores the job result, which stays -99 if it never runs.
        // run_posted then carries out the UI work the job posted, so boxes and status are up to
        // date when run returns.
        app.jobs.transfer_busy = 1;
        const int dispatched = dispatch_job(
            app, access, protocol, 0,
            [&result, complete](DeviceJob& job) {
                result = job.result;
                complete(job);
            },
            std::move(data));
        EXPECT_EQ(dispatched, 0);
        EXPECT_TRUE(wait_for_job_end(app, 180000));
        ui.run_posted();
        return result;
    }

    std::string last_box(BoxKind kind = BoxKind::Error) {
        // The boxes are read under the UI mutex. The newest box of the kind comes back as "text |
        // caption", or an empty string when there is none.
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == kind) return it->text + " | " + it->caption;
        }
        return "";
    }

    fs::path dir;
    ScriptedUi ui;
    App app{ui};
    sim::AircotecInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(AircotecEmulatedTest, MxpTrackLogsAsEncoded) {
    struct Case {
        int protocol;
        bool top_navigator;
        int format;
        int32_t utc_offset;
        const char* flight;
        const char* description;
    };
    // The cases cover both instrument types, all three formats, and a Top Navigator offset of 7200
    // s that the program must take off again.
    const Case cases[] = {
        {kProtocolXcTrainerMxp, false, 2, 0, "marcourt.igc", "XC Trainer V1.2-34, S/N 4660"},
        {kProtocolTopNavigatorMxp, true, 1, 7200, "discontinuity.igc", "Top Navigator V1.234, S/N 4660"},
        {kProtocolXcTrainerMxp, false, 0, 0, "d3p.igc", "XC Trainer V1.2-34, S/N 4660"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flight);
        sim::AircotecConfig config;
        config.mode = sim::AircotecMode::Mxp;
        config.top_navigator = c.top_navigator;
        config.format = c.format;
        config.utc_offset = c.utc_offset;
        config.fixes = flight(c.flight);
        app.settings.set_number("UtcOffsetForTN", c.utc_offset);
        const sim::AircotecTransfer transfer = sim::mxp_transfer(config);
        start(config);
        ASSERT_EQ(run(kAccessReadTrackLog, c.protocol, &complete_track_download), 0) << last_box();
        EXPECT_EQ(app.track.points, expected_points(transfer.kept, 497.1026962963, c.format));
        EXPECT_EQ(app.track.source_kind, SourceKind::Aircotec);
        // Pressure altitude is present for formats 0 and 2 but not for format 1.
        EXPECT_EQ(app.track.has_pressure_altitude, c.format != 1 ? 1 : 0);
        EXPECT_EQ(app.track.instrument_description, c.description);
        EXPECT_EQ(app.track.owner_tag, std::string(c.top_navigator ? "TopNav" : "XcTrainer") + ": 4660");
        std::string raw;
        for (const std::string& line : transfer.lines) raw += line;
        EXPECT_TRUE(app.track.raw_dump == raw) << "the raw text is kept for the .tnc save";
        EXPECT_EQ(ui.last_status(), std::to_string(transfer.kept.size()) + " points received");
        // The track is cleared so the next case starts from an empty one.
        app.track = TrackLog{};
    }
}

TEST_F(AircotecEmulatedTest, LogFileTrackLogsAsEncoded) {
    struct Case {
        int protocol;
        int format;  // as sent; the TNCM column reads format 1 whatever the header says
        const char* flight;
    };
    const Case cases[] = {
        {kProtocolTopNavigator, 1, "lunch-break.igc"},
        {kProtocolXcTrainer, 2, "marcourt.igc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flight);
        sim::AircotecConfig config;
        config.mode = sim::AircotecMode::LogFile;
        config.format = c.format;
        config.utc_offset = 3600;
        config.fixes = flight(c.flight);
        app.settings.set_number("UtcOffsetForTN", 3600);
        const sim::AircotecTransfer transfer = sim::topnav_log_file(config);
        start(config);
        ASSERT_EQ(run(kAccessReadTrackLog, c.protocol, &complete_track_download), 0) << last_box();
        // The log file positions use 1/6000 degree units, unlike the MXP lines.
        EXPECT_EQ(app.track.points, expected_points(transfer.kept, 1988.410785185, c.format));
        EXPECT_EQ(app.track.owner_tag, std::string(c.protocol == kProtocolTopNavigator ? "TopNav" : "XcTrainer") +
                                           ": 4660");
        app.track = TrackLog{};
    }
}

TEST_F(AircotecEmulatedTest, FaultsEndTheJobWithTheirMessageAndInstallNothing) {
    struct Case {
        const char* what;
        sim::AircotecMode mode;
        int protocol;
        int bad_line = -1;
        int stall_line = -1;
        long hang_up_after = -1;
        const char* message;
    };
    const Case cases[] = {
        {"bad checksum", sim::AircotecMode::Mxp, kProtocolXcTrainerMxp, 5, -1, -1,
         "E202 Bad checksum | Decode track log sentence"},
        {"stall", sim::AircotecMode::Mxp, kProtocolXcTrainerMxp, -1, 40, -1,
         "E203 Timeout receiving data | Read GPS track log"},
        {"hang-up", sim::AircotecMode::Mxp, kProtocolXcTrainerMxp, -1, -1, 1500,
         "E201 COM port read error | Read GPS track log"},
        {"log file hang-up", sim::AircotecMode::LogFile, kProtocolTopNavigator, -1, -1, 1500,
         "E201 COM port read error | Read GPS track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::AircotecConfig config;
        config.mode = c.mode;
        config.format = 1;
        config.fixes = flight("marcourt.igc");
        config.bad_checksum_line = c.bad_line;
        config.stall_before_line = c.stall_line;
        config.hang_up_after_bytes = c.hang_up_after;
        start(std::move(config));
        EXPECT_LT(run(kAccessReadTrackLog, c.protocol, &complete_track_download), 0);
        EXPECT_EQ(last_box(), c.message);
        EXPECT_TRUE(app.track.points.empty());
        EXPECT_TRUE(app.track.raw_dump.empty());
        std::lock_guard lock(ui.mutex());
        // The boxes are cleared under the mutex so the next case's last_box sees only its own
        // message.
        ui.boxes.clear();
    }
}

TEST_F(AircotecEmulatedTest, UnreadableRecordsCostTheirBlockOnly) {
    sim::AircotecConfig config;
    config.mode = sim::AircotecMode::LogFile;
    config.format = 1;
    config.fixes = flight("marcourt.igc");
    config.bad_checksum_line = 3;  // the second position record of the first block
    start(config);
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolTopNavigator, &complete_track_download), 0) << last_box();
    // The broken block is dropped with an info box. The last point still matches the full flight,
    // and only the broken block's points are missing.
    EXPECT_EQ(last_box(BoxKind::Info), "Error(s) in 1 block(s) ignored | Read GPS track log");
    const std::vector<TrackPoint> all = expected_points(sim::topnav_log_file(config).kept, 1988.410785185, 1);
    ASSERT_GT(app.track.points.size(), 0U);
    EXPECT_EQ(app.track.points.back(), all.back());
    EXPECT_LT(app.track.points.size(), all.size());
}

TEST_F(AircotecEmulatedTest, WaypointsGoUpAndComeBack) {
    // The places cover both hemispheres in latitude and longitude. The altitude of -5 at index 1
    // comes back as 0.
    const std::vector<std::pair<double, double>> places = {{46.2057, 6.1432}, {-33.9189, 18.4233}, {64.1466, -21.9426}};
    JobData data;
    for (std::size_t i = 0; i < places.size(); ++i) {
        Waypoint w;
        w.latitude = radians_to_semicircles(places[i].first * kDegreesToRadians);
        w.longitude = radians_to_semicircles(places[i].second * kDegreesToRadians);
        w.altitude = i == 1 ? -5 : 1200 + static_cast<int>(i);
        w.set_id("WPT" + std::to_string(i));
        data.waypoints.push_back(w);
    }
    sim::AircotecConfig receive;
    receive.mode = sim::AircotecMode::Receive;
    start(receive);
    ASSERT_EQ(run(kAccessSendWaypoints, kProtocolXcTrainer, &complete_waypoint_upload, data), 0) << last_box();
    EXPECT_EQ(ui.last_status(), "3 waypoints sent");
    std::vector<sim::AircotecInstrument::Received> got;
    // Polls up to 100 times, 20 ms apart, until the instrument holds all three records.
    for (int i = 0; i < 100 && got.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = instrument->received();
    }
    ASSERT_EQ(got.size(), 3U);

    // The instrument sends what it stored back as binary records.
    sim::AircotecConfig serve;
    serve.mode = sim::AircotecMode::BinaryWaypoints;
    for (const auto& r : got) {
        EXPECT_TRUE(r.checksum_ok);
        // The received coordinates are in 1/6000 degree, so dividing by 6000 gives degrees for the
        // binary waypoint mode.
        serve.waypoints.push_back({r.latitude / 6000.0, r.longitude / 6000.0, r.altitude, r.name});
    }
    start(serve);
    ASSERT_EQ(run(kAccessReadWaypoints, kProtocolXcTrainer, &complete_waypoint_download), 0) << last_box();
    ASSERT_EQ(app.waypoints.items.size(), 3U);
    // Two is added for the rounding in both directions of the round trip.
    const double tolerance = 1988.410785185 / 2 + 2;  // half of 1/6000 degree
    for (std::size_t i = 0; i < 3; ++i) {
        const Waypoint& w = app.waypoints.items[i];
        EXPECT_NEAR(w.latitude, data.waypoints[i].latitude, tolerance);
        EXPECT_NEAR(w.longitude, data.waypoints[i].longitude, tolerance);
        EXPECT_EQ(w.altitude, i == 1 ? 0 : 1200 + static_cast<int>(i));
        EXPECT_EQ(w.id_text(), "WPT" + std::to_string(i));
    }

    // The Top Navigator's text list, whole arc-seconds.
    sim::AircotecConfig text;
    text.mode = sim::AircotecMode::TextWaypoints;
    // "SALEVE_" must come back without its underscore, and the altitude of -7 must come back as 0.
    text.waypoints = {{46.2057, 6.1432, 1203, "SALEVE_"}, {-33.9189, -18.4233, -7, "TABLE"}};
    start(text);
    ASSERT_EQ(run(kAccessReadWaypoints, kProtocolTopNavigator, &complete_waypoint_download), 0) << last_box();
    ASSERT_EQ(app.waypoints.items.size(), 2U);
    // One arc-second in semicircles: 2^31 / 180 / 3600.
    const double second = std::ldexp(1.0, 31) / 180.0 / 3600.0;
    EXPECT_EQ(app.waypoints.items[0].id_text(), "SALEVE");
    EXPECT_NEAR(app.waypoints.items[0].latitude, radians_to_semicircles(46.2057 * kDegreesToRadians), second);
    EXPECT_NEAR(app.waypoints.items[1].longitude, radians_to_semicircles(-18.4233 * kDegreesToRadians), second);
    EXPECT_EQ(app.waypoints.items[1].altitude, 0);
}

}  // namespace
}  // namespace zk
