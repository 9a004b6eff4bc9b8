// LogIt and Tracklogger jobs end to end: the real workers and serial code
// against the emulated logger on a pseudo-terminal, and the built program in
// batch mode.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/logit/logit_instrument.h"
#include "tests/common/emulated_job.h"

namespace zk {
namespace {

using test::EmulatedJob;

// The model defaults to LOGIT, and the track is the fixes of a shared IGC file.
sim::LogitConfig config_with(const char* flight, const char* model = "LOGIT") {
    sim::LogitConfig config;
    config.model = model;
    config.track = sim::fixes_from_igc_file(test::shared_flight(flight));
    return config;
}

constexpr double kPositionMm = 0.01;

// Polls for up to 300 × 10 ms, because the logger may record a speed change after the job has
// already returned.
void wait_for_speeds(const sim::LogitInstrument& logger, std::size_t count) {
    for (int wait = 0; wait < 300 && logger.speeds_seen().size() < count; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(LogitEmulated, TrackArrivesAtTheChosenSpeedAndTheLineGoesBackTo4800) {
    struct Case {
        const char* flight;
        const char* model;
        int speed;
        bool paced;
    };
    const Case cases[] = {
        {"marcourt.igc", "LOGIT", 57600, true},
        {"marcourt.igc", "LOGIT", 19200, true},
        {"d3p.igc", "TRACKLOGGER", 115200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EmulatedJob job;
        const sim::LogitConfig config = config_with(c.flight, c.model);
        auto* logger = job.start(std::make_unique<sim::LogitInstrument>(config), c.paced ? -1 : 0);
        ASSERT_EQ(job.run(kAccessReadTrackLog, kProtocolLogIt, c.speed, &complete_track_download), 0)
            << job.last_error();
        test::expect_same_track(job.app.track.points, config.track, kPositionMm, 0);
        EXPECT_EQ(job.app.track.source_kind, SourceKind::LogIt);
        EXPECT_EQ(job.app.track.instrument_name, c.model);
        const bool tracklogger = std::string_view(c.model) == "TRACKLOGGER";
        // stop, identification, stop, [count,] track command, packets, stop
        const std::size_t entries = tracklogger ? 7 : 6;
        wait_for_speeds(*logger, entries);
        const std::vector<int> speeds = logger->speeds_seen();
        ASSERT_EQ(speeds.size(), entries);
        EXPECT_EQ(speeds[entries - 3], 4800) << "the track command at 4800";
        EXPECT_EQ(speeds[entries - 2], c.speed) << "the packets at the chosen speed";
        EXPECT_EQ(speeds[entries - 1], 4800) << "the stop command back at 4800";
        EXPECT_EQ(job.emulator->line_speed(), 4800);
        if (tracklogger) {
            EXPECT_EQ(job.ui.statuses.back(), std::to_string(config.track.size()) + " points received");
        }
    }
}

TEST(LogitEmulated, ATrackloggerGoesOnAfterADamagedPacketALogItStops) {
    for (const char* model : {"TRACKLOGGER", "LOGIT"}) {
        SCOPED_TRACE(model);
        EmulatedJob job;
        sim::LogitConfig config = config_with("d3p.igc", model);
        // Packet 62 starts at record 62 × 16 + 1 = 993.
        config.corrupt_packet = 62;  // records 993-1008
        auto* logger = job.start(std::make_unique<sim::LogitInstrument>(config));
        const int result = job.run(kAccessReadTrackLog, kProtocolLogIt, 38400, &complete_track_download);
        if (std::string_view(model) == "LOGIT") {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(job.last_error(), "Read LogIt track log: E204 Format error 9");
            EXPECT_TRUE(job.app.track.points.empty());
            continue;
        }
        ASSERT_EQ(result, 0) << job.last_error();
        test::expect_same_track(job.app.track.points, config.track, kPositionMm, 0);
        bool restarted = false;
        // rfind(prefix, 0) == 0 tests whether the command starts with the restart request at point
        // 993.
        for (const std::string& c : logger->commands()) restarted = restarted || c.rfind("$PMLR,59,993,", 0) == 0;
        EXPECT_TRUE(restarted);
        bool shown = false;
        for (const std::string& s : job.ui.statuses) shown = shown || s == "RESTART at point 993";
        EXPECT_TRUE(shown);
    }
}

TEST(LogitEmulated, LineFaults) {
    struct Case {
        const char* name;
        void (*arm)(sim::LogitConfig&);
        const char* error;  // empty: the transfer still succeeds
    };
    const Case cases[] = {
        {"hang-up", [](sim::LogitConfig& c) { c.hang_up_after_bytes = 2000; }, "Read LogIt track log: E202 COM port read error"},
        {"skipped sequence", [](sim::LogitConfig& c) { c.skip_sequence_at = 3; }, "Read LogIt track log: E204 Format error 53"},
        {"stall", [](sim::LogitConfig& c) { c.stall_before_packet = 4; }, ""},  // no time limit: it waits
        {"silent", [](sim::LogitConfig& c) { c.silent = true; }, "Get GPS product data: No valid response from GPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedJob job;
        sim::LogitConfig config = config_with("marcourt.igc");
        c.arm(config);
        job.start(std::make_unique<sim::LogitInstrument>(config));
        // The batch settings give the job a 2-second timeout. An empty expected error means the
        // job returns 0 and installs a track.
        job.app.batch.emplace();
        job.app.batch->timeout = 2;
        const int result = job.run(kAccessReadTrackLog, kProtocolLogIt, 57600, &complete_track_download);
        // A result of -1 goes with a non-empty error, and an empty track with a failure.
        EXPECT_EQ(result, *c.error ? -1 : 0);
        EXPECT_EQ(job.last_error(), c.error);
        EXPECT_EQ(job.app.track.points.empty(), *c.error != 0);
    }
}

TEST(LogitEmulated, EraseOwnerNameAndInstrumentDataShareTheBusyFlag) {
    EmulatedJob job;
    auto* logger = job.start(std::make_unique<sim::LogitInstrument>(config_with("marcourt.igc")));
    ASSERT_EQ(job.run(kAccessReadInstrumentData, kProtocolLogIt, 0, nullptr), 0) << job.last_error();
    {
        // The lock is held because the worker thread may add boxes while the test reads them.
        std::lock_guard lock(job.ui.mutex());
        ASSERT_FALSE(job.ui.boxes.empty());
        // The instrument data box shows the fields joined by CRLF.
        EXPECT_EQ(job.ui.boxes.back().text, "LOGIT\r\n2.10\r\nTest Pilot\r\n1.05 GPS logger");
    }

    JobData name;
    name.text = "Jo Pilot-Longname";
    ASSERT_EQ(job.run(kAccessWritePilotData, kProtocolLogIt, 0, nullptr, std::move(name)), 0) << job.last_error();
    EXPECT_EQ(job.ui.last_status(), "Name sent (no verification)");
    ASSERT_EQ(job.run(kAccessEraseTrackMemory, kProtocolLogIt, 0, nullptr), 0) << job.last_error();
    EXPECT_EQ(job.ui.last_status(), "Command sent (no verification)");
    // Erasing is not verified, so the test polls the logger until its points are gone or about 3 s
    // pass.
    for (int wait = 0; wait < 300 && logger->points() != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Of the 17-character name, the logger keeps only "Jo Pilot-".
    EXPECT_EQ(logger->owner(), "Jo Pilot-");
    EXPECT_EQ(logger->points(), 0U);

    // While one of them runs (here: a pilot-data job of another family holds
    // the flag), the others are refused.
    job.app.jobs.pilot_data_busy = 1;
    for (const int access : {kAccessEraseTrackMemory, kAccessWritePilotData, kAccessReadInstrumentData}) {
        SCOPED_TRACE(access);
        EXPECT_EQ(job.run(access, kProtocolLogIt, 0, nullptr), -1);
        std::lock_guard lock(job.ui.mutex());
        EXPECT_EQ(job.ui.boxes.back().text, "Busy GPS driver");
    }
    EXPECT_EQ(job.app.jobs.pilot_data_busy, 1) << "a refused job leaves the flag to its holder";
}

TEST(LogitBatch, SavedFlightHoldsTheServedFixes) {
    if (!std::filesystem::exists(test::program_path())) GTEST_SKIP() << "the program is not built";
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "hang-up" : "clean");
        EmulatedJob job;
        sim::LogitConfig config = config_with("d3p.igc");
        if (fault) config.hang_up_after_bytes = 4000;
        job.start(std::make_unique<sim::LogitInstrument>(config), -1);
        std::filesystem::create_directory(job.folder.file("out"));
        std::string log;
        const int code = test::run_program("/GPS=LOGIT '/COM=" + job.emulator->link_path() + "' '/IGC_LOG=" +
                                               job.folder.file("out") + "/'",
                                           job.folder.path(), log);
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(job.folder.file("out"))) files.push_back(e.path());
        // A hang-up in batch mode must exit with 1, write no file and log the read error.
        if (fault) {
            EXPECT_EQ(code, 1) << log;
            EXPECT_TRUE(files.empty());
            EXPECT_NE(log.find("Read LogIt track log: E202 COM port read error"), std::string::npos) << log;
            continue;
        }
        ASSERT_EQ(code, 0) << log;
        ASSERT_EQ(files.size(), 1U) << log;
        // The saved file is read back with the same IGC reader. Each fix must match the served one
        // exactly, field by field.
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
