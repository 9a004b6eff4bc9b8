// MLR downloads and uploads end to end: the real workers and serial code
// against the emulated instrument on a pseudo-terminal, and the built program
// in batch mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/geodesy/units.h"
#include "sim/mlr/mlr_instrument.h"
#include "tests/common/emulated_job.h"

namespace zk {
namespace {

using test::EmulatedJob;

// Reads the fixes of a shared IGC flight for the emulated instrument to serve; the tests check the
// download against this same list.
sim::MlrConfig config_with(const char* flight) {
    sim::MlrConfig config;
    config.track = sim::fixes_from_igc_file(test::shared_flight(flight));
    return config;
}

// Semicircles keep the position to about a centimetre.
constexpr double kPositionMm = 0.01;

TEST(MlrEmulated, TrackArrivesAt38400AndTheLineGoesBackTo4800) {
    struct Case {
        const char* flight;
        int protocol;
        bool paced;
    };
    // Two protocols identify at 4800 and switch up for the packets; kProtocolMlrTrack is the case
    // that never leaves 38400.
    const Case cases[] = {
        {"marcourt.igc", kProtocolMlr, true},
        {"d3p.igc", kProtocolMlrFastWaypoints, false},
        {"marcourt.igc", kProtocolMlrTrack, true},  // starts at 38400 and stays there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        EmulatedJob job;
        const sim::MlrConfig config = config_with(c.flight);
        // -1 paces the instrument to the line and 0 lets it send as fast as the terminal takes the
        // bytes; the long d3p flight goes unpaced.
        auto* instrument = job.start(std::make_unique<sim::MlrInstrument>(config), c.paced ? -1 : 0);
        ASSERT_EQ(job.run(kAccessReadTrackLog, c.protocol, 0, &complete_track_download), 0) << job.last_error();
        test::expect_same_track(job.app.track.points, config.track, kPositionMm, 0);
        EXPECT_EQ(job.app.track.source_kind, SourceKind::Mlr);
        EXPECT_EQ(job.app.track.instrument_name, "MLR");
        EXPECT_EQ(job.app.track.has_pressure_altitude, 0);
        const bool track_only = c.protocol == kProtocolMlrTrack;
        // Identification, its stop, the track command, the packets, the final stop.
        for (int wait = 0; wait < 300 && instrument->speeds_seen().size() < 5; ++wait) {
            // speeds_seen may still hold fewer than five entries when run returns, so the test
            // polls for at most 300 × 10 ms = 3 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::vector<int> speeds = instrument->speeds_seen();
        ASSERT_GE(speeds.size(), 5U);
        // Identification happens at 4800 except in track-only mode, which starts at 38400.
        EXPECT_EQ(speeds.front(), track_only ? 38400 : 4800);
        EXPECT_EQ(speeds[speeds.size() - 2], 38400) << "packets at 38400";
        // The last command the instrument receives is this fixed stop sentence, checked byte for
        // byte.
        EXPECT_EQ(instrument->commands().back(), "$PMLR,06,00,02A9");
        // The line ends back at 4800, or stays at 38400 in track-only mode.
        EXPECT_EQ(job.emulator->line_speed(), track_only ? 38400 : 4800);
    }
}

// Version 2.71 is served with GPS time and 2.72 without; both downloads must give the same times
// as the served flight.
TEST(MlrEmulated, OldSp24FirmwareReportsGpsTime) {
    for (const char* version : {"2.71", "2.72"}) {
        SCOPED_TRACE(version);
        EmulatedJob job;
        sim::MlrConfig config = config_with("marcourt.igc");
        config.version = version;
        config.gps_time = std::string_view(version) == "2.71";
        job.start(std::make_unique<sim::MlrInstrument>(config));
        ASSERT_EQ(job.run(kAccessReadTrackLog, kProtocolMlr, 0, &complete_track_download), 0) << job.last_error();
        test::expect_same_track(job.app.track.points, config.track, kPositionMm, 0);
    }
}

// Four waypoints with distinct ids; the second gets -15 in altitude_dm to test rounding below
// zero.
std::vector<sim::MlrWaypointRecord> some_waypoints() {
    std::vector<sim::MlrWaypointRecord> list;
    const char* names[] = {"A", "B", "COMPID", "LAUNCH"};
    for (int i = 0; i < 4; ++i) {
        sim::MlrWaypointRecord w;
        w.identifier = names[i];
        w.latitude = radians_to_semicircles((46.1 + i * 0.01) * kDegreesToRadians);
        w.longitude = radians_to_semicircles((7.2 + i * 0.01) * kDegreesToRadians);
        w.altitude_dm = i == 1 ? -15 : 12345 + i;
        w.comment = "POINT " + std::to_string(i);
        list.push_back(w);
    }
    return list;
}

TEST(MlrEmulated, WaypointsByFastTransferAndByListening) {
    for (const int protocol : {kProtocolMlrFastWaypoints, kProtocolMlr}) {
        SCOPED_TRACE(protocol);
        EmulatedJob job;
        sim::MlrConfig config;
        config.waypoints = some_waypoints();
        // With kProtocolMlr the instrument repeats its list, so the download has to stop when the
        // first waypoint it received comes round again.
        config.repeat_waypoints = protocol == kProtocolMlr;
        job.start(std::make_unique<sim::MlrInstrument>(config));
        ASSERT_EQ(job.run(kAccessReadWaypoints, protocol, 0, &complete_waypoint_download), 0) << job.last_error();
        const std::vector<Waypoint>& got = job.app.waypoints.items;
        ASSERT_EQ(got.size(), 4U) << "a list that comes round again ends at its first waypoint";
        // Listening starts wherever the instrument is in its list.
        std::size_t shift = 0;
        while (shift < 4 && config.waypoints[shift].identifier != got[0].id_text()) ++shift;
        // The first received id must be one of the four, or the rotation below has nothing to line
        // up with.
        ASSERT_LT(shift, 4U);
        // Rotating the served list to start at that id lines it up with the order received.
        std::rotate(config.waypoints.begin(), config.waypoints.begin() + static_cast<std::ptrdiff_t>(shift),
                    config.waypoints.end());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id_text(), config.waypoints[i].identifier);
            // Listening parses text coordinates, so 200 semicircles, about a thousandth of a
            // minute, are allowed; fast transfer must match exactly.
            EXPECT_NEAR(got[i].latitude, config.waypoints[i].latitude, protocol == kProtocolMlr ? 200 : 0);
            if (protocol == kProtocolMlrFastWaypoints) {
                // Fast transfer rounds to whole metres: (12345 + 5) / 10 = 1235. For -15, (-15 +
                // 5) / 10 would give -1 by integer division, but -1.5 m is expected as -2, rounded
                // away from zero.
                EXPECT_EQ(got[i].altitude, i == 1 ? -2 : (12345 + static_cast<int>(i) + 5) / 10);
                // Fast transfer brings no comment text.
                EXPECT_EQ(got[i].comment_text(), "");
            } else {
                EXPECT_EQ(got[i].comment_text(), config.waypoints[i].comment);
            }
        }
    }
}

TEST(MlrEmulated, UploadSendsOneSentenceEach) {
    EmulatedJob job;
    auto* instrument = job.start(std::make_unique<sim::MlrInstrument>(sim::MlrConfig{}));
    JobData data;
    Waypoint w;
    w.latitude = radians_to_semicircles((46 + 12.345 / 60) * kDegreesToRadians);
    w.longitude = radians_to_semicircles((7 + 1.5 / 60) * kDegreesToRadians);
    w.set_id("ABC");
    w.set_comment("HILL");
    // Two copies of one waypoint, the second renamed to a six-character id, so the two sentences
    // differ only in the id field.
    data.waypoints = {w, w};
    data.waypoints[1].set_id("XYZ123");
    ASSERT_EQ(job.run(kAccessSendWaypoints, kProtocolMlr, 0, &complete_waypoint_upload, std::move(data)), 0)
        << job.last_error();
    job.emulator->wait_received(1, 2000);
    const std::vector<std::string> uploads = instrument->uploads();
    ASSERT_EQ(uploads.size(), 2U);
    // The id is padded with spaces to six characters and followed by a 0, then by the comment
    // padded with spaces to 22 characters; XYZ123 fills the id field with no padding.
    EXPECT_EQ(uploads[0].substr(0, uploads[0].find('*')), "$GPWPL,4612.345,N,00701.500,E,ABC   0HILL" + std::string(18, ' '));
    EXPECT_EQ(uploads[1].substr(0, uploads[1].find('*')), "$GPWPL,4612.345,N,00701.500,E,XYZ1230HILL" + std::string(18, ' '));
}

TEST(MlrEmulated, PacketFaultsEndTheTrackAndInstallNothing) {
    struct Case {
        const char* name;
        void (*arm)(sim::MlrConfig&);
        const char* error;
    };
    // The Format error numbers equal the packet parser's codes, 2 for a bad checksum and 1 for too
    // many records, and the E numbers differ from the Magellan worker's for the same line faults.
    const Case cases[] = {
        {"bad checksum", [](sim::MlrConfig& c) { c.corrupt_packet = 3; }, "Read GPS track log: E208 Format error 2"},
        {"28 records", [](sim::MlrConfig& c) { c.oversize_packet = 2; }, "Read GPS track log: E208 Format error 1"},
        {"skipped sequence", [](sim::MlrConfig& c) { c.skip_sequence_at = 4; },
         "Read GPS track log: E204 Bad sentence sequence"},
        {"hang-up", [](sim::MlrConfig& c) { c.hang_up_after_bytes = 1500; }, "Read GPS track log: E202 COM port read error"},
        {"stall", [](sim::MlrConfig& c) { c.stall_before_packet = 5; }, "Read GPS track log: E210 Track log data timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedJob job;
        sim::MlrConfig config = config_with("marcourt.igc");
        c.arm(config);
        job.start(std::make_unique<sim::MlrInstrument>(config));
        EXPECT_EQ(job.run(kAccessReadTrackLog, kProtocolMlr, 0, &complete_track_download), -1);
        EXPECT_EQ(job.last_error(), c.error);
        EXPECT_TRUE(job.app.track.points.empty());
        // Every fault leaves the track empty and the transfer marked as failed.
        EXPECT_EQ(job.app.jobs.last_transfer_failed, 1);
    }
}

TEST(MlrBatch, SavedFlightHoldsTheServedFixes) {
    if (!std::filesystem::exists(test::program_path())) GTEST_SKIP() << "the program is not built";
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "bad checksum" : "clean");
        EmulatedJob job;
        sim::MlrConfig config = config_with("d3p.igc");
        // corrupt_packet at 10 damages one packet of the longer d3p flight; the batch run must
        // then fail with the same Format error 2 and write no file.
        if (fault) config.corrupt_packet = 10;
        // -1 serves the flight at the line's own pace.
        job.start(std::make_unique<sim::MlrInstrument>(config), -1);
        std::filesystem::create_directory(job.folder.file("out"));
        std::string log;
        const int code = test::run_program("/GPS=MLR '/COM=" + job.emulator->link_path() + "' '/IGC_LOG=" +
                                               job.folder.file("out") + "/'",
                                           job.folder.path(), log);
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(job.folder.file("out"))) files.push_back(e.path());
        if (fault) {
            EXPECT_EQ(code, 1) << log;
            EXPECT_TRUE(files.empty());
            EXPECT_NE(log.find("Read GPS track log: E208 Format error 2"), std::string::npos) << log;
            continue;
        }
        ASSERT_EQ(code, 0) << log;
        ASSERT_EQ(files.size(), 1U) << log;
        const std::vector<sim::ServedFix> saved = sim::fixes_from_igc_file(files[0].string());
        ASSERT_EQ(saved.size(), config.track.size());
        for (std::size_t i = 0; i < saved.size(); ++i) {
            EXPECT_EQ(saved[i].unix_time, config.track[i].unix_time) << i;
            EXPECT_EQ(saved[i].latitude_mm, config.track[i].latitude_mm) << i;
            EXPECT_EQ(saved[i].longitude_mm, config.track[i].longitude_mm) << i;
            EXPECT_EQ(saved[i].gps_altitude_m, config.track[i].gps_altitude_m) << i;
        }
    }
}

}  // namespace
}  // namespace zk
