// Magellan downloads and uploads end to end: the real workers and serial code
// against the emulated receiver on a pseudo-terminal, the built program in
// batch mode, and gpsbabel as an independent client of the emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/geodesy/units.h"
#include "tests/common/emulated_job.h"
#include "sim/magellan/magellan_instrument.h"

namespace zk {
namespace {

using test::EmulatedJob;

// Loads the fixes of a shared IGC flight; the emulator serves exactly these, and the tests compare
// what arrives against them.
sim::MagellanConfig config_with(const char* flight) {
    sim::MagellanConfig config;
    config.track = sim::fixes_from_igc_file(test::shared_flight(flight));
    return config;
}

TEST(MagellanEmulated, DownloadedTrackEqualsTheServedFlight) {
    // The short flight at the line's own pace, the long ones as fast as the terminal goes.
    for (const char* flight : {"marcourt.igc", "d3p.igc", "MurphyJ-2022-03-26.igc"}) {
        SCOPED_TRACE(flight);
        // A fresh job for each flight, so no emulator, line state or downloaded track carries over
        // from one iteration to the next.
        EmulatedJob job;
        const sim::MagellanConfig config = config_with(flight);
        const bool paced = std::string_view(flight) == "marcourt.igc";
        job.start(std::make_unique<sim::MagellanInstrument>(config), paced ? -1 : 0);
        ASSERT_EQ(job.run(kAccessReadTrackLog, kProtocolMagellan, 0, &complete_track_download), 0) << job.last_error();
        // The tolerance of 1.0, against the MLR tests' 0.01, allows for the thousandths of a
        // minute in the Magellan text sentences.
        test::expect_same_track(job.app.track.points, config.track, 1.0, 0);
        EXPECT_EQ(job.app.track.source_kind, SourceKind::Magellan);
        EXPECT_EQ(job.app.track.has_pressure_altitude, 0);
        EXPECT_EQ(job.app.track.instrument_name, "Magellan");
        EXPECT_EQ(job.app.track.instrument_description, "SporTrak Map, SW 2.05");
        // The line ends the download at 9600.
        EXPECT_EQ(job.emulator->line_speed(), 9600);
    }
}

TEST(MagellanEmulated, OldFirmwareIsRefusedByProductAndVersion) {
    struct Case {
        int product;
        const char* version;
        const char* error;  // empty: accepted
    };
    // Each product's firmware threshold is tested on both sides: product 24 needs 3.14 for times
    // in the track log and product 30 needs 2.01 for dates; older versions stop the download with
    // E200.
    const Case cases[] = {
        {24, "3.13", "Read GPS track log: E200 Model does not support time in track log"},
        {24, "3.14", ""},
        {30, "2.00", "Read GPS track log: E200 Model does not support date in track log"},
        {30, "2.01", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EmulatedJob job;
        sim::MagellanConfig config = config_with("marcourt.igc");
        config.product = c.product;
        config.version = c.version;
        job.start(std::make_unique<sim::MagellanInstrument>(config));
        const int result = job.run(kAccessReadTrackLog, kProtocolMagellan, 0, &complete_track_download);
        // A non-empty error string means the job must fail with -1; *c.error is '\0' only for the
        // empty string.
        EXPECT_EQ(result, *c.error ? -1 : 0);
        EXPECT_EQ(job.last_error(), c.error);
    }
}

TEST(MagellanEmulated, WaypointsGoUpAndComeBack) {
    EmulatedJob job;
    // start hands back a pointer to the receiver, which the job keeps alive, so the waypoints and
    // commands it received can be read after each run.
    auto* receiver = job.start(std::make_unique<sim::MagellanInstrument>(sim::MagellanConfig{}));
    JobData data;
    for (int i = 0; i < 3; ++i) {
        Waypoint w;
        w.latitude = radians_to_semicircles((46.5 + i * 0.01) * kDegreesToRadians);
        w.longitude = radians_to_semicircles(-(7.25 + i * 0.02) * kDegreesToRadians);
        // The third waypoint gets a negative altitude, which the round trip turns into 0.
        w.altitude = i == 2 ? -12 : 1000 + i;
        w.set_id("WP" + std::to_string(i));
        w.set_comment("TAKE OFF " + std::to_string(i));
        data.waypoints.push_back(w);
    }
    // Copied before data is moved into run, so the sent values are still there to compare against.
    const std::vector<Waypoint> sent = data.waypoints;
    ASSERT_EQ(job.run(kAccessSendWaypoints, kProtocolMagellan, 0, &complete_waypoint_upload, std::move(data)), 0)
        << job.last_error();
    // The receiver holds all three before the download starts, so the download reads back what the
    // upload wrote.
    ASSERT_EQ(receiver->waypoints().size(), 3U);

    ASSERT_EQ(job.run(kAccessReadWaypoints, kProtocolMagellan, 0, &complete_waypoint_download), 0)
        << job.last_error();
    const std::vector<std::string> commands = receiver->commands();
    // The upload must end with PMGNCMD,END among the commands the receiver took in.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "PMGNCMD,END"), commands.end()) << "the upload is closed";
    const std::vector<Waypoint>& got = job.app.waypoints.items;
    ASSERT_EQ(got.size(), 3U);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id_text(), sent[i].id_text());
        EXPECT_EQ(got[i].comment_text(), sent[i].comment_text());
        EXPECT_EQ(got[i].altitude, i == 2 ? 0 : sent[i].altitude);
        EXPECT_NEAR(got[i].latitude, sent[i].latitude, 200);  // thousandths of a minute
        EXPECT_NEAR(got[i].longitude, sent[i].longitude, 200);
    }
}

TEST(MagellanEmulated, LineFaultsEndTheDownloadAndInstallNothing) {
    struct Case {
        const char* name;
        // Capture-free lambdas convert to this function pointer; each changes one fault setting of
        // the config before the emulator starts.
        void (*arm)(sim::MagellanConfig&);
        const char* error;
    };
    // Each fault ends the read with its own error: a corrupted point surfaces as the framer's
    // checksum code 5, a hang-up as a read error and a stall as a timeout.
    const Case cases[] = {
        {"bad checksum", [](sim::MagellanConfig& c) { c.corrupt_point = 40; }, "Read GPS track log: E206 Format error 5"},
        {"hang-up", [](sim::MagellanConfig& c) { c.hang_up_after_bytes = 3000; },
         "Read GPS track log: E204 COM port read error"},
        {"stall", [](sim::MagellanConfig& c) { c.stall_before_point = 60; },
         "Read GPS track log: E207 Track log data timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedJob job;
        sim::MagellanConfig config = config_with("marcourt.igc");
        c.arm(config);
        job.start(std::make_unique<sim::MagellanInstrument>(config));
        EXPECT_EQ(job.run(kAccessReadTrackLog, kProtocolMagellan, 0, &complete_track_download), -1);
        EXPECT_EQ(job.last_error(), c.error);
        // A failed download leaves the application's track empty and marks the transfer as failed.
        EXPECT_TRUE(job.app.track.points.empty());
        EXPECT_EQ(job.app.jobs.last_transfer_failed, 1);
    }
}

// gpsbabel's own Magellan reader against the emulator: the points it lists
// are the points the emulator serves.
TEST(MagellanEmulated, GpsbabelReadsTheSameTrack) {
    if (!test::program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    EmulatedJob job;
    const sim::MagellanConfig config = config_with("marcourt.igc");
    job.start(std::make_unique<sim::MagellanInstrument>(config));
    const std::string out = job.folder.file("track.csv");
    // timeout stops a hung gpsbabel after 120 seconds, and 2>&1 puts its error text into
    // run.output for the failure message.
    const test::CommandResult run = test::run_command("timeout 120 gpsbabel -t -i magellan -f '" +
                                                      job.emulator->link_path() + "' -o unicsv,utc=0 -F '" + out +
                                                      "' 2>&1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::istringstream lines(test::read_file(out));
    std::string line;
    std::getline(lines, line);
    // A trailing CR is stripped so the header compares the same whichever line ending gpsbabel
    // writes.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_EQ(line, "No,Latitude,Longitude,Altitude,Date,Time");
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        // Checked before indexing, so extra output lines fail instead of reading past the served
        // track.
        ASSERT_LT(n, config.track.size());
        const sim::ServedFix& fix = config.track[n];
        int no = 0, y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        double lat = 0, lon = 0, alt = 0;
        // All ten fields must parse; a line in another layout fails here and the line is shown.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%d/%d/%d,%d:%d:%d", &no, &lat, &lon, &alt, &y, &mo, &d, &h,
                              &mi, &s),
                  10)
            << line;
        const sim::CivilTime t = sim::civil_from_unix(fix.unix_time);
        EXPECT_NEAR(lat, fix.latitude_degrees(), 1e-6);
        EXPECT_NEAR(lon, fix.longitude_degrees(), 1e-6);
        EXPECT_DOUBLE_EQ(alt, fix.gps_altitude_m);
        // Dates are packed as yyyymmdd and times as seconds of the day, so 2022-07-15 12:00:01
        // compares as 20220715 and 43201.
        EXPECT_EQ(y * 10000 + mo * 100 + d, t.year * 10000 + t.month * 100 + t.day);
        EXPECT_EQ(h * 3600 + mi * 60 + s, t.hour * 3600 + t.minute * 60 + t.second);
        ++n;
    }
    // Equal counts, together with the check on each line, mean gpsbabel listed every served point
    // and no more.
    EXPECT_EQ(n, config.track.size());
}

TEST(MagellanBatch, SavedFlightHoldsTheServedFixes) {
    // Skipped rather than failed when the program binary is absent.
    if (!std::filesystem::exists(test::program_path())) GTEST_SKIP() << "the program is not built";
    // The same batch run twice: once clean, once with the line hung up after 2000 bytes.
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "hang-up" : "clean");
        EmulatedJob job;
        sim::MagellanConfig config = config_with("d3p.igc");
        if (fault) config.hang_up_after_bytes = 2000;
        job.start(std::make_unique<sim::MagellanInstrument>(config));
        // The flight is written into this folder, so an empty folder after a failed run shows that
        // nothing was saved.
        std::filesystem::create_directory(job.folder.file("out"));
        std::string log;
        const int code = test::run_program("/GPS=MAGELLAN '/COM=" + job.emulator->link_path() + "' '/IGC_LOG=" +
                                               job.folder.file("out") + "/'",
                                           job.folder.path(), log);
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(job.folder.file("out"))) files.push_back(e.path());
        // After the hang-up the program exits with 1, writes no file and logs the same E204 error
        // as the worker test above.
        if (fault) {
            EXPECT_EQ(code, 1) << log;
            EXPECT_TRUE(files.empty());
            EXPECT_NE(log.find("Read GPS track log: E204 COM port read error"), std::string::npos) << log;
            continue;
        }
        ASSERT_EQ(code, 0) << log;
        // Exactly one flight file is written for the download.
        ASSERT_EQ(files.size(), 1U) << log;
        const std::vector<sim::ServedFix> saved = sim::fixes_from_igc_file(files[0].string());
        ASSERT_EQ(saved.size(), config.track.size());
        for (std::size_t i = 0; i < saved.size(); ++i) {
            // The saved flight must keep the time, position and GPS altitude of every served fix
            // exactly.
            EXPECT_EQ(saved[i].unix_time, config.track[i].unix_time) << i;
            EXPECT_EQ(saved[i].latitude_mm, config.track[i].latitude_mm) << i;
            EXPECT_EQ(saved[i].longitude_mm, config.track[i].longitude_mm) << i;
            EXPECT_EQ(saved[i].gps_altitude_m, config.track[i].gps_altitude_m) << i;
        }
    }
}

}  // namespace
}  // namespace zk
