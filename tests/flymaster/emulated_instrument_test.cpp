// Flymaster downloads and uploads end to end: the real workers and serial code
// against the emulated instrument on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "devices/flymaster/block_stream.h"
#include "devices/flymaster/pilot_data.h"
#include "sim/emulator.h"
#include "sim/flymaster/flymaster_instrument.h"
#include "sim/igc_fixes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Runs the Flymaster download, waypoint and pilot-data jobs through the real dispatch path against
// an emulated instrument on a pseudo-terminal, then checks what lands in the app state and the
// scripted UI. SetUp makes a temporary directory. Each test calls start, which builds a
// FlymasterInstrument from a config, hands it to an Emulator serving a link under that directory,
// and points the PortName setting at that link. run dispatches one job, waits for it to end and
// runs posted UI work. answer_dialog queues the track-list choice beforehand, while last_error and
// requested read back error boxes and the sentences the instrument received.
std::vector<sim::IgcFix> flight(const std::string& name) {
    return sim::igc_fixes(sim::read_whole_file(std::string(ZK_SHARED_DIR) + "/flights/" + name));
}

// The positions the instrument's blocks stand for: IGC resolution for the
// position, whole metres for the GNSS altitude, the pressure as encoded.
std::vector<TrackPoint> expected_points(const std::vector<sim::IgcFix>& fixes) {
    std::vector<TrackPoint> points;
    for (const sim::IgcFix& f : fixes) {
        TrackPoint p;
        // The first point of a flight carries kSegmentStart and every later one 0, which is how a
        // downloaded flight is expected to mark where it begins.
        p.flags = points.empty() ? kSegmentStart : 0;
        p.time = f.time;
        p.latitude = flymaster::milliminutes_to_semicircles(f.latitude);
        p.longitude = flymaster::milliminutes_to_semicircles(f.longitude);
        // The track keeps GNSS altitude at ten times the IGC metres, so 1300 m becomes 13000.
        p.gps_altitude = f.gps_altitude * 10;
        // Going through the instrument's pressure encoding and back makes the expectation include
        // that encoding's rounding rather than the IGC pressure altitude itself.
        p.pressure_altitude = flymaster::pressure_to_altitude(sim::flymaster_pressure(f.pressure_altitude));
        points.push_back(p);
    }
    return points;
}

class FlymasterEmulatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // dispatch_job needs a table before any test runs a job.
        app.jobs.table = &standard_dispatch_table();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char templ[] = "/tmp/zk-flymaster-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        // The emulator is destroyed first so it stops serving its link before the directory that
        // holds the link is removed.
        emulator.reset();
        fs::remove_all(dir);
    }

    void start(sim::FlymasterConfig config) {
        auto made = std::make_unique<sim::FlymasterInstrument>(std::move(config));
        // A raw pointer is kept before ownership moves into the emulator; it stays valid only
        // until the emulator is reset or replaced.
        instrument = made.get();
        emulator = std::make_unique<sim::Emulator>(std::move(made), (dir / "flymaster").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
        // The job opens whatever port this setting names, so every start repoints it at the new
        // link.
        app.settings.set_text("PortName", emulator->link_path());
    }

    int run(int access, void (*complete)(DeviceJob&), JobData data = {}) {
        // -99 remains only if the completion never ran.
        int result = -99;
        app.jobs.transfer_busy = 1;
        const int dispatched = dispatch_job(
            app, access, kProtocolFlymaster, 0,
            [&result, complete](DeviceJob& job) {
                result = job.result;
                complete(job);
            },
            std::move(data));
        EXPECT_EQ(dispatched, 0);
        // Waits up to 180000 ms, three minutes, for the job to finish.
        EXPECT_TRUE(wait_for_job_end(app, 180000));
        // Work the job posted to the UI runs here, so status lines and message boxes are in place
        // when run returns.
        ui.run_posted();
        return result;
    }

    std::string last_error() {
        // Searching newest first returns the latest error box as "text | caption", or an empty
        // string when there is none.
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == BoxKind::Error) return it->text + " | " + it->caption;
        }
        return "";
    }

    void answer_dialog(std::vector<int> rows) {
        TrackListAnswer answer;
        answer.button = TrackListButton::Ok;
        answer.selected_rows = std::move(rows);
        ui.track_list_answers.push_back(answer);
    }

    // Whether the instrument got this sentence (it may still be on its way).
    bool requested(const std::string& text, int wait_ms = 1000) const {
        // Polls every 20 ms until the sentence shows up or wait_ms has passed; with the default
        // 1000 that is at most 51 checks, and with 0 exactly one.
        for (int waited = 0;; waited += 20) {
            const std::vector<std::string> r = instrument->requests();
            if (std::find(r.begin(), r.end(), text) != r.end()) return true;
            if (waited >= wait_ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    fs::path dir;
    ScriptedUi ui;
    App app{ui};
    sim::FlymasterInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(FlymasterEmulatedTest, DownloadsRealFlightsAsEncoded) {
    // Each pass starts a fresh instrument holding an extra flight first and the named one second,
    // and answers the list with row 1 so only the named flight is expected back.
    for (const char* name : {"marcourt.igc", "discontinuity.igc", "lunch-break.igc"}) {
        SCOPED_TRACE(name);
        sim::FlymasterConfig config;
        config.flights = {flight("d3p.igc"), flight(name)};
        start(std::move(config));
        answer_dialog({1});
        ASSERT_EQ(run(kAccessReadTrackLog, &complete_track_download), 0) << last_error();
        const std::vector<TrackPoint> expected = expected_points(flight(name));
        EXPECT_EQ(app.track.points, expected);
        EXPECT_EQ(app.track.source_kind, SourceKind::Flymaster);
        EXPECT_EQ(app.track.has_pressure_altitude, 1);
        EXPECT_EQ(app.track.instrument_name, "Flymaster");
        EXPECT_EQ(app.track.instrument_description, "Flymaster F1, V1.20, S/N 4711");
        EXPECT_EQ(app.track.owner_tag, "Flymaster: 4711");
        EXPECT_EQ(ui.last_status(), std::to_string(expected.size()) + " points received");
        ASSERT_EQ(ui.track_list_requests.size(), 1U);
        EXPECT_EQ(ui.track_list_requests[0].caption, "Track List (" + emulator->link_path() + ", Flymaster)");
        // Checked once, without waiting, because the setting was never turned on.
        EXPECT_FALSE(requested("PFMOFF", 0)) << "power off is off by default";
        // Clearing the request list and the track lets the next pass's size and content checks
        // count only its own run.
        ui.track_list_requests.clear();
        app.track = TrackLog{};
    }
}

TEST_F(FlymasterEmulatedTest, TwoFlightsMergeAndOverlappingOnesAreRefused) {
    sim::FlymasterConfig config;
    config.flights = {flight("MurphyJ-2022-03-26.igc"), flight("marcourt.igc")};
    start(std::move(config));
    answer_dialog({0, 1});
    // Switched on before the run so the download ends with the power-off sentence checked below.
    app.settings.set_number("FlymasterPwrOff", 1);
    ASSERT_EQ(run(kAccessReadTrackLog, &complete_track_download), 0) << last_error();
    std::vector<TrackPoint> expected = expected_points(flight("marcourt.igc"));
    std::vector<TrackPoint> later = expected_points(flight("MurphyJ-2022-03-26.igc"));
    // The merged result is one segment, so the second flight's first point loses its segment-start
    // flag.
    later.front().flags = 0;
    // The expected merge puts the second configured flight's points first, ahead of the first
    // configured flight's.
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(app.track.points, expected);
    EXPECT_TRUE(requested("PFMOFF")) << "the power-off option switches the instrument off";

    // Two instruments' flights of the same afternoon.
    emulator.reset();
    app.track = TrackLog{};
    sim::FlymasterConfig same_day;
    same_day.flights = {flight("AshleyS-2022-07-16.igc"), flight("SwansonlowD-2022-07-16.igc")};
    // Copies are taken before the config is moved into the instrument, since the message below
    // needs their first and last times.
    const std::vector<sim::IgcFix> a = same_day.flights[0];
    const std::vector<sim::IgcFix> b = same_day.flights[1];
    start(std::move(same_day));
    answer_dialog({0, 1});
    EXPECT_LT(run(kAccessReadTrackLog, &complete_track_download), 0);
    // 80 bytes is enough: 19 text characters, two groups of 19 with eight hex digits each, and 21
    // for the caption part make 78 plus the terminator.
    char message[80];
    std::snprintf(message, sizeof message, "Overlapping tracks (%08X,%08X)(%08X,%08X) | Read GPS track log",
                  a.front().time, a.back().time, b.front().time, b.back().time);
    EXPECT_EQ(last_error(), message);
    EXPECT_TRUE(app.track.points.empty());
}

TEST_F(FlymasterEmulatedTest, FaultsEndTheJobWithTheirMessageAndInstallNothing) {
    struct Case {
        const char* what;
        // -1 in the numeric fields and false for no_key leave that fault switched off.
        int bad_block = -1;
        int stall_block = -1;
        long hang_up_after = -1;
        bool no_key = false;
        const char* message;
        const char* control;  // the last control byte sent
    };
    const Case cases[] = {
        {"bad checksum", 3, -1, -1, false, "E205 Bad checksum in data block | Read GPS track log", "B2"},
        {"stall", -1, 4, -1, false, "E203 Timeout receiving data | Read GPS track log", "B3"},
        {"hang-up", -1, -1, 700, false, "E204 COM port read error | Read GPS track log", "B1"},
        {"no key block", -1, -1, -1, true, "E205 Missing key track position block | Read GPS track log", "B3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::FlymasterConfig config;
        config.flights = {flight("marcourt.igc")};
        config.bad_checksum_block = c.bad_block;
        config.stall_before_block = c.stall_block;
        config.hang_up_after_bytes = c.hang_up_after;
        config.no_key_block = c.no_key;
        start(std::move(config));
        answer_dialog({0});
        EXPECT_LT(run(kAccessReadTrackLog, &complete_track_download), 0);
        EXPECT_EQ(last_error(), c.message);
        EXPECT_TRUE(app.track.points.empty());
        // Every fault must also raise the failed-transfer flag.
        EXPECT_EQ(app.jobs.last_transfer_failed.load(), 1);
        // Except in the hang-up case, polls up to 200 times at 20 ms, four seconds, for the
        // control sentence to be the last request the instrument saw.
        if (c.hang_up_after < 0) {
            std::string last;
            for (int i = 0; i < 200 && last != c.control; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const std::vector<std::string> r = instrument->requests();
                last = r.empty() ? "" : r.back();
            }
            EXPECT_EQ(last, c.control);
        }
        // Clearing boxes and the flag makes the next case's last_error and flag reflect only its
        // own run.
        std::lock_guard lock(ui.mutex());
        ui.boxes.clear();
        app.jobs.last_transfer_failed = 0;
    }
}

TEST_F(FlymasterEmulatedTest, WaypointsGoUpWithAnswersAndComeBack) {
    start(sim::FlymasterConfig{});
    struct Sent {
        double lat, lon;
        int altitude;
        int type;
        const char* comment;
        const char* id;
        // The altitude the instrument is expected to hand back, which differs from what was sent
        // once it is out of the instrument's range: -20 returns as 0 and 12000 as 9999.
        int altitude_back;
    };
    const Sent sent[] = {
        {46.205767, 6.143217, 1203, 0, "Takeoff Saleve", "TAKEOF", 1203},
        {-33.918861, 18.4233, -20, 1, "Table Mountain landing field", "TABLE", 0},
        {64.1466, -21.9426, 12000, 0, "hut-1", "HUT-1", 9999},
    };
    JobData data;
    for (const Sent& s : sent) {
        Waypoint w;
        // Degrees go to radians and then to semicircles, the unit Waypoint stores.
        w.latitude = radians_to_semicircles(s.lat * kDegreesToRadians);
        w.longitude = radians_to_semicircles(s.lon * kDegreesToRadians);
        w.altitude = s.altitude;
        w.type = s.type;
        w.set_comment(s.comment);
        data.waypoints.push_back(w);
    }
    ASSERT_EQ(run(kAccessSendWaypoints, &complete_waypoint_upload, data), 0) << last_error();
    EXPECT_EQ(ui.last_status(), "3 waypoints sent");
    ASSERT_EQ(instrument->waypoints().size(), 3U);

    ASSERT_EQ(run(kAccessReadWaypoints, &complete_waypoint_download), 0) << last_error();
    EXPECT_EQ(ui.last_status(), "3 waypoints received");
    ASSERT_EQ(app.waypoints.items.size(), 3U);
    // 2^31/180 semicircles per degree divided by 120000 is about 99.4, half a thousandth of a
    // minute, and 2 more allow for rounding either way, about 101.4 in all.
    const double tolerance = std::ldexp(1.0, 31) / 180.0 / 120000.0 + 2;  // half a thousandth of a minute
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(sent[i].comment);
        const Waypoint& w = app.waypoints.items[i];
        EXPECT_NEAR(w.latitude, radians_to_semicircles(sent[i].lat * kDegreesToRadians), tolerance);
        EXPECT_NEAR(w.longitude, radians_to_semicircles(sent[i].lon * kDegreesToRadians), tolerance);
        EXPECT_EQ(w.altitude, sent[i].altitude_back);
        // Comments come back cut to 16 characters, so "Table Mountain landing field" returns as
        // "Table Mountain l".
        EXPECT_EQ(w.comment_text(), std::string(sent[i].comment).substr(0, 16));
        // The identifier is produced by upload or the instrument, not set here: "Takeoff Saleve"
        // yields "TAKEOF".
        EXPECT_EQ(w.id_text(), sent[i].id);
        EXPECT_EQ(w.type, sent[i].type);
    }

    // An instrument that refuses every waypoint.
    emulator.reset();
    sim::FlymasterConfig refusing;
    refusing.refuse_waypoints = true;
    start(std::move(refusing));
    // The same three waypoints go to an instrument that refuses each one, and the job must fail
    // with a count of errors.
    EXPECT_LT(run(kAccessSendWaypoints, &complete_waypoint_upload, data), 0);
    EXPECT_EQ(last_error(), "3 waypoints sent, 3 errors, first error was type 6 | Waypoint upload response error");
}

TEST_F(FlymasterEmulatedTest, PilotDataByModel) {
    struct Case {
        const char* product;
        flymaster::PilotDataMode mode;
        const char* sent;     // the sentence body the instrument gets, or nullptr
        const char* refusal;  // the error box, or nullptr
    };
    const Case cases[] = {
        {"F1", flymaster::PilotDataMode::PilotData, "PFMPLT,Jane,42,Brand,Model,", nullptr},
        {"F1", flymaster::PilotDataMode::AltitudeAlarm, "PFMALT,3200,", nullptr},
        {"F1", flymaster::PilotDataMode::PilotIds, nullptr, "Command available for B1 NAV only | Set pilot data"},
        {"B1NAV", flymaster::PilotDataMode::PilotIds, "PFMIDS,42,12345,Jane", nullptr},
        {"B1NAV", flymaster::PilotDataMode::PilotData, nullptr, "Command not available for B1 NAV | Set pilot data"},
        {"B1NAV", flymaster::PilotDataMode::AltitudeAlarm, nullptr,
         "Command not available for B1 NAV | Set altitude alarm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(static_cast<int>(c.mode)));
        sim::FlymasterConfig config;
        config.product = c.product;
        start(std::move(config));
        flymaster::PilotDataRequest request;
        request.mode = c.mode;
        request.pilot_name = "Jane";
        request.competition_number = "42";
        request.glider_brand = "Brand";
        request.glider_model = "Model";
        // Every field is filled whatever the mode; each mode must send only its own subset, for
        // example AltitudeAlarm sends just "PFMALT,3200,".
        request.altitude = 3200;
        request.comp_id = 42;
        request.civl_id = 12345;
        JobData data;
        data.other = request;
        const int result = run(kAccessWritePilotData, &complete_batch_upload, std::move(data));
        if (c.sent != nullptr) {
            EXPECT_EQ(result, 0) << last_error();
            EXPECT_EQ(ui.last_status(), "Data sent");
            // The sentence body must be the last thing the instrument received.
            EXPECT_EQ(instrument->requests().back(), c.sent);
        } else {
            EXPECT_LT(result, 0);
            EXPECT_EQ(last_error(), c.refusal);
        }
        std::lock_guard lock(ui.mutex());
        ui.boxes.clear();
        // Each case gets a fresh instrument of its own product.
        emulator.reset();
    }
}

}  // namespace
}  // namespace zk
