// Garmin transfers end to end: the real workers, job framework and serial code
// against the emulated receiver on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/geodesy/units.h"
#include "core/jobs/dispatch.h"
#include "core/model/ids.h"
#include "core/ui/scripted_ui.h"
#include "devices/garmin/ctr_tracks.h"
#include "devices/garmin/serial_session.h"
#include "sim/emulator.h"
#include "sim/garmin/garmin_instrument.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Exercises Garmin serial transfers through the real dispatch table, the job framework and
// SerialSession, against a GarminInstrument behind an Emulator link. start brings the receiver up
// from a GarminConfig and points PortName at it, and run dispatches one job, waits for it and
// returns the worker's result. Tests then compare app state with what was sent, or check what the
// instrument recorded through uploads, stored_waypoints, stored_track and commands. expected_track
// turns a sent track into what a download should yield for a given track protocol. Loops reset the
// emulator at the end of each case, so the next start builds a new receiver.
std::string read_flight(const std::string& name) {
    std::ifstream in(std::string(ZK_SHARED_DIR) + "/flights/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Waypoint waypoint(const char* id, double lat, double lon, int altitude, const char* comment, int type = 0) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(comment);
    w.latitude = radians_to_semicircles(lat * kDegreesToRadians);
    w.longitude = radians_to_semicircles(lon * kDegreesToRadians);
    w.altitude = altitude;
    w.type = type;
    // Every sample waypoint carries the same time, which is compared back only for type 110.
    w.time = 600000000;
    return w;
}

// The samples cover both hemispheres, a position near the equator and the date line, a negative
// altitude and an empty comment. Only the first has a nonzero type.
std::vector<Waypoint> sample_waypoints() {
    return {waypoint("LAUNCH", 46.5, 7.25, 1850, "TAKE OFF NORTH", 1), waypoint("LZ1", -33.9, -70.1, 420, "FIELD"),
            waypoint("TP-3", 0.001, 179.9, -5, "")};
}

// Serves as the completion for uploads, where nothing is installed into app.
void ignore_result(DeviceJob&) {}

class GarminEmulatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.jobs.table = &standard_dispatch_table();
        char templ[] = "/tmp/zk-garmin-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        emulator.reset();
        fs::remove_all(dir);
    }

    void start(sim::GarminConfig config) {
        auto made = std::make_unique<sim::GarminInstrument>(std::move(config));
        // The raw pointer stays valid only until the emulator is reset or replaced.
        instrument = made.get();
        emulator = std::make_unique<sim::Emulator>(std::move(made), (dir / "garmin").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
        app.settings.set_text("PortName", emulator->link_path());
    }

    int run(int access, int protocol, void (*complete)(DeviceJob&), JobData data = {}) {
        int result = -99;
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

    std::string last_error() {
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == BoxKind::Error) return it->text + " | " + it->caption;
        }
        return "";
    }

    // Works on a copy: the first point gets a segment start and the others none. For protocol 300,
    // every GPS altitude is zeroed.
    static std::vector<TrackPoint> expected_track(std::vector<TrackPoint> points, uint16_t track_protocol) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i].flags = i == 0 ? kSegmentStart : 0;
            if (track_protocol == 300) points[i].gps_altitude = 0;
        }
        return points;
    }

    fs::path dir;
    ScriptedUi ui;
    App app{ui};
    sim::GarminInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(GarminEmulatedTest, TrackLogOfEveryTrackProtocol) {
    const std::vector<TrackPoint> flight = sim::track_from_igc(read_flight("marcourt.igc"));
    ASSERT_GT(flight.size(), 100U);
    for (const uint16_t protocol : {300, 301, 302}) {
        SCOPED_TRACE(protocol);
        sim::GarminConfig config;
        config.track_protocol = protocol;
        config.track = flight;
        start(std::move(config));
        ASSERT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), 0) << last_error();
        EXPECT_EQ(app.track.points, expected_track(flight, protocol));
        EXPECT_EQ(app.track.source_kind, SourceKind::Garmin);
        EXPECT_EQ(app.track.has_pressure_altitude, 0);
        EXPECT_EQ(app.track.protocol, kProtocolGarminSerial);
        EXPECT_EQ(app.track.instrument_name, "Garmin");
        EXPECT_EQ(app.track.instrument_description, "GPS V Software Version 3.00");
        EXPECT_EQ(app.track.owner_tag, "Garmin: GPS V Software Version 3.00");
        // The status must start with the point count followed by " track positions read (".
        EXPECT_EQ(ui.last_status().rfind(std::to_string(flight.size()) + " track positions read (", 0), 0U)
            << ui.last_status();
        // The track is cleared and the emulator reset, so each protocol starts afresh.
        app.track = TrackLog{};
        emulator.reset();
    }
}

TEST_F(GarminEmulatedTest, SegmentStartsAndAnEmptyLog) {
    std::vector<TrackPoint> track = sim::track_from_igc(read_flight("lunch-break.igc"));
    track.resize(40);
    // A mark in the middle must survive the download, while the point before it stays unmarked.
    track[20].flags = kSegmentStart;
    sim::GarminConfig config;
    config.track = track;
    start(config);
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), 0) << last_error();
    ASSERT_EQ(app.track.points.size(), 40U);
    EXPECT_EQ(app.track.points[20].flags, kSegmentStart);
    EXPECT_EQ(app.track.points[19].flags, 0);
    emulator.reset();

    // A receiver with no track gives success and an empty track, unlike the Flytec empty list.
    start(sim::GarminConfig{});
    EXPECT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), 0) << last_error();
    EXPECT_TRUE(app.track.points.empty());
}

TEST_F(GarminEmulatedTest, PointsWithoutAPositionAreLeftOutAndPassOnTheirNewTrackMark) {
    std::vector<TrackPoint> track = sim::track_from_igc(read_flight("lunch-break.igc"));
    track.resize(40);
    track[0].latitude = 0x7FFFFFFF;  // the receiver's "no position"
    track[30].latitude = 0x7FFFFFFF;
    track[30].flags = kSegmentStart;
    sim::GarminConfig config;
    config.track = track;
    start(config);
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), 0) << last_error();
    // Points 0 and 30 are dropped, leaving 38.
    ASSERT_EQ(app.track.points.size(), 38U);
    // The first kept point is the original point 1, and it opens the track.
    EXPECT_EQ(app.track.points[0].time, track[1].time);
    EXPECT_EQ(app.track.points[0].flags, kSegmentStart);
    // Point 31 lands at index 29, two places earlier, and takes over the mark of dropped point 30.
    // Point 28 (originally 29) stays unmarked.
    EXPECT_EQ(app.track.points[29].time, track[31].time);
    EXPECT_EQ(app.track.points[29].flags, kSegmentStart);
    EXPECT_EQ(app.track.points[28].flags, 0);
}

TEST_F(GarminEmulatedTest, WaypointsOfSeveralTypes) {
    for (const uint16_t type : {100, 103, 108, 109, 110, 151, 155}) {
        SCOPED_TRACE(type);
        sim::GarminConfig config;
        config.waypoint_type = type;
        config.waypoints = sample_waypoints();
        start(config);
        ASSERT_EQ(run(kAccessReadWaypoints, kProtocolGarminSerial, &complete_waypoint_download), 0) << last_error();
        const std::vector<Waypoint> sent = sample_waypoints();
        ASSERT_EQ(app.waypoints.items.size(), sent.size());
        // Altitude comes through only for types 108 and above, and symbols only for 108, 109, 110
        // and 155. Otherwise 0 is expected.
        const bool has_altitude = type >= 108;
        const bool has_symbol = type == 108 || type == 109 || type == 110 || type == 155;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const Waypoint& got = app.waypoints.items[i];
            EXPECT_EQ(got.latitude, sent[i].latitude);
            EXPECT_EQ(got.longitude, sent[i].longitude);
            EXPECT_EQ(got.id_text(), sent[i].id_text());
            EXPECT_EQ(got.comment_text(), sent[i].comment_text());
            EXPECT_EQ(got.altitude, has_altitude ? sent[i].altitude : 0);
            EXPECT_EQ(got.type, has_symbol ? sent[i].type : 0);
            if (type == 110) {
                EXPECT_EQ(got.time, sent[i].time);
            }
        }
        // The status counts the waypoints read out of those sent.
        EXPECT_EQ(ui.last_status().rfind("3 of 3 waypoints read (", 0), 0U) << ui.last_status();
        emulator.reset();
    }
}

TEST_F(GarminEmulatedTest, WaypointUploadIsStoredByTheReceiver) {
    for (const uint16_t type : {103, 109}) {
        SCOPED_TRACE(type);
        sim::GarminConfig config;
        config.waypoint_type = type;
        start(config);
        JobData data;
        data.waypoints = sample_waypoints();
        // The second waypoint gets an id and comment that the upload has to adjust.
        data.waypoints[1].set_id("ab*1");
        data.waypoints[1].set_comment("Top-1");
        ASSERT_EQ(run(kAccessSendWaypoints, kProtocolGarminSerial, &ignore_result, std::move(data)), 0) << last_error();
        const std::vector<sim::GarminStoredWaypoint> stored = instrument->stored_waypoints();
        ASSERT_EQ(stored.size(), 3U);
        EXPECT_EQ(stored[0].ident, "LAUNCH");
        // Lower case is raised and '*' becomes a blank, giving "AB 1". The comment is raised to
        // "TOP-1".
        EXPECT_EQ(stored[1].ident, "AB 1");
        EXPECT_EQ(stored[1].comment, "TOP-1");
        EXPECT_EQ(stored[2].ident, "TP-3");
        EXPECT_EQ(stored[1].latitude, sample_waypoints()[1].latitude);
        EXPECT_EQ(stored[1].longitude, sample_waypoints()[1].longitude);
        const std::vector<sim::GarminUpload> upload = instrument->uploads();
        // Five packets go up: a count, three waypoints and a closing packet.
        ASSERT_EQ(upload.size(), 5U);
        // The first packet's two bytes give the record count, 3. The closing packet carries 7
        // here, but 6 after a track upload.
        EXPECT_EQ(upload.front().data, (std::vector<uint8_t>{3, 0}));
        EXPECT_EQ(upload.back().data, (std::vector<uint8_t>{7, 0}));
        EXPECT_EQ(ui.last_status(), "Waypoint 3 of 3 sent");
        // No power-off follows an upload.
        EXPECT_FALSE(instrument->switched_off());
        emulator.reset();
    }
}

TEST_F(GarminEmulatedTest, PointsGoUpAsOneTrackLog) {
    for (const uint16_t protocol : {300, 301, 302}) {
        SCOPED_TRACE(protocol);
        sim::GarminConfig config;
        config.track_protocol = protocol;
        start(config);
        JobData data;
        // Waypoints are sent as track points, preceded by a header for every protocol except 300.
        data.waypoints = sample_waypoints();
        ASSERT_EQ(run(kAccessUploadTrackLog, kProtocolGarminSerial, &ignore_result, std::move(data)), 0)
            << last_error();
        const std::vector<sim::GarminUpload> upload = instrument->uploads();
        const bool header = protocol != 300;
        // With the header, the count is 4 (header plus 3 points) and 6 packets go up. Protocol 300
        // sends a count of 3 in 5 packets.
        ASSERT_EQ(upload.size(), header ? 6U : 5U);
        EXPECT_EQ(upload[0].data, (std::vector<uint8_t>{static_cast<uint8_t>(header ? 4 : 3), 0}));
        std::size_t at = 1;
        if (header) {
            EXPECT_EQ(upload[1].id, 99);
            // The header packet, id 99, holds 1 and 0, then the first waypoint's id LAUNCH with a
            // terminating zero.
            EXPECT_EQ(upload[1].data, (std::vector<uint8_t>{1, 0, 'L', 'A', 'U', 'N', 'C', 'H', 0}));
            at = 2;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const sim::GarminUpload& p = upload[at + i];
            EXPECT_EQ(p.id, 34);
            // Each point packet, id 34, is 13, 21 or 25 bytes long for protocol 300, 301 or 302.
            // The latitude read from its first 4 bytes must equal the one sent.
            EXPECT_EQ(p.data.size(), protocol == 300 ? 13U : protocol == 301 ? 21U : 25U);
            int32_t lat = 0;
            std::memcpy(&lat, p.data.data(), 4);
            EXPECT_EQ(lat, sample_waypoints()[i].latitude);
        }
        // The closing packet has id 12 and carries 6 and 0.
        EXPECT_EQ(upload.back().id, 12);
        EXPECT_EQ(upload.back().data, (std::vector<uint8_t>{6, 0}));
        EXPECT_EQ(ui.last_status(), "Point 3 of 3 sent");
        emulator.reset();
    }
}

TEST_F(GarminEmulatedTest, CtrsGoUpAsNamedTrackLogs) {
    start(sim::GarminConfig{});
    garmin::CtrTracks ctrs;
    // The three CTRs hold three points, no points and one point respectively.
    ctrs.push_back({1, "CTR ZURICH", true, sample_waypoints()});
    ctrs.push_back({2, "CTR BERN", false, {}});
    ctrs.push_back({3, "TMA GENEVA", true, {sample_waypoints()[0]}});
    JobData data;
    data.other = ctrs;
    // The CTR without points is reported in an error box, but the job still returns 0 and the
    // other two go up.
    EXPECT_EQ(run(kAccessUploadCtrs, kProtocolGarminSerial, &ignore_result, std::move(data)), 0);
    EXPECT_EQ(last_error(), "No points for CTR 2 sent | Upload CTR");
    const std::vector<sim::GarminUpload> track = instrument->stored_track();
    ASSERT_EQ(track.size(), 6U);  // header + 3 points, header + 1 point
    // Names are read from byte 2 up to the terminating zero of each header.
    EXPECT_EQ(std::string(track[0].data.begin() + 2, track[0].data.end() - 1), "CTR ZURICH");
    EXPECT_EQ(std::string(track[4].data.begin() + 2, track[4].data.end() - 1), "TMA GENEVA");
    // The last status refers to the third CTR's single point.
    EXPECT_EQ(ui.last_status(), "CTR 3: Point 1 of 1 sent");
}

TEST_F(GarminEmulatedTest, ReceiversWithoutProtocolArrayUseTheBuiltInTable) {
    sim::GarminConfig config;
    // Without a protocol array, product 29 on software 350 is looked up in the worker's built-in
    // table. The waypoint type and track protocol are set explicitly.
    config.protocol_array = false;
    config.product_id = 29;
    config.software_version = 350;
    config.waypoint_type = 101;
    config.track_protocol = 300;
    config.track = sim::track_from_igc(read_flight("marcourt.igc"));
    config.track.resize(30);
    config.waypoints = sample_waypoints();
    start(config);
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), 0) << last_error();
    EXPECT_EQ(app.track.points, expected_track(config.track, 300));
    ASSERT_EQ(run(kAccessReadWaypoints, kProtocolGarminSerial, &complete_waypoint_download), 0) << last_error();
    EXPECT_EQ(app.waypoints.items.size(), 3U);
    emulator.reset();

    // An unknown product id, 999, makes the track download fail at the product data step with -1.
    config.product_id = 999;
    start(config);
    app.track = TrackLog{};
    EXPECT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), -1);
    EXPECT_EQ(last_error(), "GPS product ID not supported | Requesting GPS product data");
    EXPECT_TRUE(app.track.points.empty());
}

TEST_F(GarminEmulatedTest, FaultsEndTheJobWithTheirMessage) {
    const std::vector<TrackPoint> flight = sim::track_from_igc(read_flight("marcourt.igc"));
    struct Case {
        const char* name;
        void (*arm)(sim::GarminConfig&);
        const char* message;
    };
    const Case cases[] = {
        {"bad checksum", [](sim::GarminConfig& c) { c.bad_checksum_record = 50; },
         "E205 Timeout while waiting for log data packet | Read GPS track log"},
        {"stall", [](sim::GarminConfig& c) { c.stall_record = 10; },
         "E205 Timeout while waiting for log data packet | Read GPS track log"},
        {"NAK", [](sim::GarminConfig& c) { c.nak_packet = 1; },  // the product request, then the command
         "E201 Bad acknowledge packet type or format | Read GPS track log"},
        {"hang-up", [](sim::GarminConfig& c) { c.hang_up_after_bytes = 1500; },
         "E205 COM port error while waiting for log data packet | Read GPS track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::GarminConfig config;
        config.track = flight;
        // arm sets the single fault of the case on a fresh config.
        c.arm(config);
        start(config);
        // The track and boxes are cleared first, so each case checks only its own error.
        app.track = TrackLog{};
        ui.boxes.clear();
        EXPECT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), -1);
        EXPECT_EQ(last_error(), c.message);
        EXPECT_TRUE(app.track.points.empty());
        // last_transfer_failed is expected to be set after each of these faults.
        EXPECT_EQ(app.jobs.last_transfer_failed.load(), 1);
        emulator.reset();
    }
}

TEST_F(GarminEmulatedTest, AnAbortLeavesTheTransferAndInstallsNothing) {
    sim::GarminConfig config;
    config.track = sim::track_from_igc(read_flight("marcourt.igc"));
    config.stall_record = 20;  // time enough to abort mid-transfer
    config.stall_ms = 3000;
    start(config);
    app.jobs.transfer_busy = 1;
    // The job is dispatched directly, without run, so the test can act while it runs.
    ASSERT_EQ(dispatch_job(app, kAccessReadTrackLog, kProtocolGarminSerial, 0, &complete_track_download), 0);
    // Waits up to 400 × 10 ms = 4 s for the first command, then 500 ms more before aborting.
    for (int i = 0; i < 400 && instrument->commands().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(instrument->commands().empty()) << "the track request never came";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // transfer_busy is cleared before request_abort, as in the Flytec abort test.
    app.jobs.transfer_busy = 0;
    EXPECT_EQ(request_abort(app), 0);
    ASSERT_TRUE(wait_for_job_end(app, 60000));
    EXPECT_TRUE(app.track.points.empty());
    EXPECT_EQ(last_error(), "") << "an abort is no failure to report";
    // The receiver reads the command once its stall is over.
    for (int i = 0; i < 300 && instrument->commands().back() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After waiting up to 300 × 50 ms = 15 s, the last command the receiver saw must be 0.
    EXPECT_EQ(instrument->commands().back(), 0) << "Cmnd_Abort_Transfer";
}

TEST_F(GarminEmulatedTest, IdentificationModeFindsPilotIds) {
    sim::GarminConfig config;
    std::vector<Waypoint> waypoints = sample_waypoints();
    // id_to_position maps each id to a position. Waypoints placed exactly there are what
    // identification mode detects.
    const SemicirclePosition comp = id_to_position(123);
    const SemicirclePosition civl = id_to_position(45678);
    waypoints.push_back(waypoint("COMPID", 0, 0, 0, "COMPID 123"));
    waypoints.back().latitude = comp.latitude;
    waypoints.back().longitude = comp.longitude;
    waypoints.push_back(waypoint("CIVLID", 0, 0, 0, "CIVLID 45678"));
    waypoints.back().latitude = civl.latitude;
    waypoints.back().longitude = civl.longitude;
    config.waypoints = waypoints;
    start(config);

    // A DeviceJob is built by hand and a SerialSession used directly, outside the dispatch
    // framework. Product data is read before the waypoint download.
    DeviceJob job;
    job.app = &app;
    job.port_name = emulator->link_path();
    garmin::SerialSession session(job);
    ASSERT_EQ(session.read_product_data(), 0) << last_error();
    std::vector<Waypoint> kept;
    // With true as the second argument, kept comes back empty, sample waypoints included, while
    // both ids are detected.
    ASSERT_EQ(session.download_waypoints(kept, true), 0) << last_error();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(job.detected_comp_id, 123);
    EXPECT_EQ(job.detected_civl_id, 45678);
    // The detected ids are reported in a details line.
    EXPECT_EQ(ui.details.back(), "Comp ID = 123, CIVL ID = 45678");
}

TEST_F(GarminEmulatedTest, PowerOffAfterTheDownloadByBatchSettingOrMenuOption) {
    struct Case {
        const char* what;
        bool batch;
        bool option;  // the batch PWROFF setting, or the menu option without a batch
        bool switched_off;
    };
    const Case cases[] = {
        {"batch PWROFF", true, true, true},
        {"batch without PWROFF ignores the menu option", true, false, false},
        {"menu option", false, true, true},
        {"neither", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::GarminConfig config;
        config.track = sim::track_from_igc(read_flight("marcourt.igc"));
        start(config);
        // Batch state is reset for each case, so a previous case's record does not carry over.
        app.batch.reset();
        if (c.batch) {
            app.batch.emplace();
            app.batch->power_off = c.option ? 1 : 0;
            // In the batch cases the menu option is set to true, so the second case shows that a
            // batch without PWROFF ignores it.
            app.run_options.garmin_power_off = true;
        } else {
            app.run_options.garmin_power_off = c.option;
        }
        ASSERT_EQ(run(kAccessReadTrackLog, kProtocolGarminSerial, &complete_track_download), 0) << last_error();
        // The power-off may land after the job ends, so this waits up to 20 × 50 ms = 1 s.
        for (int i = 0; i < 20 && c.switched_off && !instrument->switched_off(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(instrument->switched_off(), c.switched_off);
        if (c.switched_off) {
            // The last command a switched-off receiver saw is 8.
            EXPECT_EQ(instrument->commands().back(), 8);
        }
        emulator.reset();
        app.track = TrackLog{};
    }
}

}  // namespace
}  // namespace zk
