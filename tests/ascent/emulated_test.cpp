// Ascent end to end: the real workers and serial code at 128000 baud against
// the emulated instrument on a pseudo-terminal; and the built program headless.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "sim/ascent/ascent_instrument.h"
#include "tests/common/instrument_fixture.h"

namespace zk {
namespace {

// Builds a track with the given id from the fixes, in degrees, of a shared IGC flight.
sim::AscentTrack track(int id, const char* name) {
    return {id, sim::igc_degree_fixes(test::read_file(test::shared_flight(name)))};
}

// What the instrument's records stand for: one second apart, positions in
// ten-thousandths of a minute.
void expect_track(const std::vector<TrackPoint>& points, std::size_t from, const sim::AscentTrack& t) {
    // The loop indexes without further checks, so the points from `from` on must hold the whole
    // track.
    ASSERT_GE(points.size(), from + t.fixes.size());
    for (std::size_t i = 0; i < t.fixes.size(); ++i) {
        const TrackPoint& p = points[from + i];
        const sim::DegreeFix& f = t.fixes[i];
        // Fix i must lie exactly i seconds after the track's first fix.
        EXPECT_EQ(p.time, t.fixes.front().time + i) << i;
        // 1/600000 of a degree is one ten-thousandth of a minute (60 × 10000 per degree).
        EXPECT_NEAR(semicircles_to_degrees(p.latitude), f.latitude, 1.0 / 600000) << i;
        EXPECT_NEAR(semicircles_to_degrees(p.longitude), f.longitude, 1.0 / 600000) << i;
        // The point holds ten times the fix's GNSS altitude.
        EXPECT_EQ(p.gps_altitude, f.gnss_altitude * 10) << i;
    }
}

// start, run, answer_dialog, last_error, app, ui and emulator all come from test::InstrumentTest.
class AscentEmulatedTest : public test::InstrumentTest {};

TEST_F(AscentEmulatedTest, DownloadsTheChosenTrackAt128000Baud) {
    sim::AscentConfig config;
    config.tracks = {track(3, "marcourt.igc"), track(4, "d3p.igc")};
    config.location_before_time = 2;
    auto* instrument = start(std::make_unique<sim::AscentInstrument>(config), -1);
    // Newest first: row 1 is the older flight.
    const std::size_t older = config.tracks[0].fixes.front().time < config.tracks[1].fixes.front().time ? 0 : 1;
    // The dialog answer picks list row 1, the older flight.
    answer_dialog({1});
    // run returns 0 on success; on failure last_error holds the message.
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolAscent, &complete_track_download), 0) << last_error();
    ASSERT_EQ(app.track.points.size(), config.tracks[older].fixes.size());
    expect_track(app.track.points, 0, config.tracks[older]);
    // The first point of the downloaded log carries flag 1.
    EXPECT_EQ(app.track.points.front().flags, 1U);
    EXPECT_EQ(app.track.source_kind, SourceKind::LeonardoAscent);
    EXPECT_EQ(app.track.owner_tag, "Ascent: 1234ABCD");
    // Every command the instrument received came at 128000 baud, not only the first.
    for (const int speed : instrument->command_speeds()) EXPECT_EQ(speed, 128000);
    bool line_seen = false;
    // One detail line must match exactly, serial number and software and hardware versions
    // included.
    for (const std::string& d : ui.details) line_seen |= d == "Ascent, SNR 1234ABCD, SW 2.45, HW 3";
    EXPECT_TRUE(line_seen);
}

TEST_F(AscentEmulatedTest, TwoTracksMergeInTimeOrder) {
    sim::AscentConfig config;
    config.tracks = {track(1, "MurphyJ-2022-03-26.igc"), track(2, "marcourt.igc")};
    start(std::make_unique<sim::AscentInstrument>(config));
    // Both rows are chosen; the download merges them into one log ordered by time, whatever the
    // row order.
    answer_dialog({0, 1});
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolAscent, &complete_track_download), 0) << last_error();
    // marcourt (2021) comes first in time.
    expect_track(app.track.points, 0, config.tracks[1]);
    expect_track(app.track.points, config.tracks[1].fixes.size(), config.tracks[0]);
    // The second track's first point has flag 0, so the flag marks only the start of the merged
    // log.
    EXPECT_EQ(app.track.points[config.tracks[1].fixes.size()].flags, 0U);
}

TEST_F(AscentEmulatedTest, EraseEmptiesEverySector) {
    sim::AscentConfig config;
    config.tracks = {track(1, "marcourt.igc")};
    config.sectors = 12;
    auto* instrument = start(std::make_unique<sim::AscentInstrument>(config));
    // Erasing needs no completion step, hence the empty callback.
    EXPECT_EQ(run(kAccessEraseTrackMemory, kProtocolAscent, [](DeviceJob&) {}), 0) << last_error();
    EXPECT_EQ(instrument->sectors(), 0);
    EXPECT_EQ(ui.last_status(), "Tracklog data erased");
    // After the erase the track list is empty, so a read fails at the list step.
    EXPECT_LT(run(kAccessReadTrackLog, kProtocolAscent, &complete_track_download), 0);
    EXPECT_EQ(last_error(), "No tracklogs found | Read track list");
}

TEST_F(AscentEmulatedTest, FaultsEndWithTheirMessageAndInstallNothing) {
    struct Case {
        const char* name;
        void (*arm)(sim::AscentConfig&);
        const char* error;
    };
    // Each case arms one fault in the emulated instrument. The expected text is the error, then "
    // | " and the step it hit. A 6000 ms stall must be long enough to trip the read timeout.
    const Case cases[] = {
        {"message id", [](sim::AscentConfig& c) { c.bad_message_id = true; },
         "Data error (bad message ID) | Read track list"},
        {"block number", [](sim::AscentConfig& c) { c.skip_block_number = true; },
         "Data error (bad block number) | Read GPS track log"},
        {"stall", [](sim::AscentConfig& c) { c.stall_ms = 6000; }, "Timeout waiting for data | Read GPS track log"},
        {"hang-up", [](sim::AscentConfig& c) { c.hang_up_after_bytes = 700; },
         "COM port read error | Read GPS track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::AscentConfig config;
        config.tracks = {track(1, "marcourt.igc")};
        c.arm(config);
        start(std::make_unique<sim::AscentInstrument>(config));
        answer_dialog({0});
        EXPECT_LT(run(kAccessReadTrackLog, kProtocolAscent, &complete_track_download), 0);
        EXPECT_EQ(last_error(), c.error);
        // A failed download must leave app.track without points.
        EXPECT_TRUE(app.track.points.empty());
        // The emulator is dropped before the next case starts a new instrument with its own fault.
        emulator.reset();
    }
}

TEST(AscentBatch, SavesTheNewestTrackAsIgc) {
    // The test is skipped, not failed, when the program binary is absent.
    if (!test::program_built()) GTEST_SKIP() << "the program is not built";
    test::TempFolder folder;
    std::filesystem::create_directory(folder.file("out"));
    sim::AscentConfig config;
    config.tracks = {track(1, "marcourt.igc"), track(2, "d3p.igc")};
    sim::EmulatorOptions options;
    options.baud = -1;
    sim::Emulator emulator(std::make_unique<sim::AscentInstrument>(config), folder.file("line"), options);
    ASSERT_EQ(emulator.start(), 0) << emulator.error();
    // The emulator's link is passed as the port and the out folder as the IGC target; with
    // /TRACK=0 the newest track is saved.
    const test::ProgramRun result = test::run_program(
        folder, "/GPS=ASCENT '/COM=" + emulator.link_path() + "' '/IGC_LOG=" + folder.file("out") + "/' /TRACK=0");
    EXPECT_EQ(result.exit_code, 0) << result.log;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("out"))) files.push_back(e.path());
    // Exactly one IGC file must appear.
    ASSERT_EQ(files.size(), 1U) << result.log;
    const std::vector<TrackPoint> saved = test::igc_positions(test::read_file(files[0].string()));
    // The newest track is the one whose first fix is later.
    const sim::AscentTrack& newest =
        config.tracks[config.tracks[0].fixes.front().time > config.tracks[1].fixes.front().time ? 0 : 1];
    ASSERT_EQ(saved.size(), newest.fixes.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].time, newest.fixes.front().time + i);
        // IGC keeps thousandths of a minute.
        EXPECT_NEAR(semicircles_to_degrees(saved[i].latitude), newest.fixes[i].latitude, 1.0 / 60000);
        EXPECT_NEAR(semicircles_to_degrees(saved[i].longitude), newest.fixes[i].longitude, 1.0 / 60000);
    }
}

}  // namespace
}  // namespace zk
