// Graviter downloads end to end: the real worker and serial code against the
// emulated instrument on a pseudo-terminal; and the built program headless.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "sim/graviter/graviter_instrument.h"
#include "tests/common/instrument_fixture.h"

namespace zk {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Fixes of a shared IGC flight in degrees; both the emulator's memory and the expected values
// below come from them.
std::vector<sim::DegreeFix> flight(const char* name) {
    return sim::igc_degree_fixes(test::read_file(test::shared_flight(name)));
}

class GraviterEmulatedTest : public test::InstrumentTest {};

TEST_F(GraviterEmulatedTest, DownloadsEveryFlightOfTheMemory) {
    const std::vector<sim::DegreeFix> first = flight("marcourt.igc");
    const std::vector<sim::DegreeFix> second = flight("d3p.igc");
    sim::GraviterConfig config;
    config.flights = {first, second};
    // The extra empty blocks are expected to raise exactly one "No log positions" notice, counted
    // after the download.
    config.extra_empty_blocks = true;
    start(std::make_unique<sim::GraviterInstrument>(config));
    // run returns 0 when the download through complete_track_download succeeds; last_error
    // explains a failure.
    EXPECT_EQ(run(kAccessReadTrackLog, kProtocolGraviter, &complete_track_download), 0) << last_error();

    // Points arrive in memory order: all of the first flight, then all of the second.
    std::vector<sim::DegreeFix> all = first;
    all.insert(all.end(), second.begin(), second.end());
    ASSERT_EQ(app.track.points.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(app.track.points[i].time, all[i].time);
        // 2e-7 rad allows for the precision lost in the instrument's stored coordinates.
        EXPECT_NEAR(semicircles_to_radians(app.track.points[i].latitude), all[i].latitude * kDegToRad, 2e-7);
        EXPECT_NEAR(semicircles_to_radians(app.track.points[i].longitude), all[i].longitude * kDegToRad, 2e-7);
    }
    EXPECT_EQ(app.track.points[first.size()].flags, 1U);  // the second flight starts its own block
    EXPECT_EQ(app.track.source_kind, SourceKind::Graviter);
    EXPECT_EQ(app.track.has_pressure_altitude, 0);
    EXPECT_EQ(app.track.instrument_name, "Graviter");
    EXPECT_EQ(app.track.instrument_description, "GRAVITER-GT");
    EXPECT_EQ(app.track.owner_tag, "Graviter: PILOT0042");
    int notices = 0;
    for (const auto& box : ui.boxes) {
        if (box.caption == "No log positions") {
            ++notices;
            EXPECT_EQ(box.text,
                      "The track log starting at 2021-05-04  10:30 does not contain any valid GPS positions");
        }
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(ui.last_status(), std::to_string(all.size()) + " points received");
}

TEST_F(GraviterEmulatedTest, FaultsEndWithTheirMessageAndInstallNothing) {
    struct Case {
        const char* name;
        void (*arm)(sim::GraviterConfig&);
        const char* error;
    };
    // The number after "Format error" matches memory_test where both appear: 3 is check_dump's
    // checksum failure and 10 the decode_memory outside-chain failure; a hang-up is a port read
    // error instead.
    const Case cases[] = {
        {"checksum", [](sim::GraviterConfig& c) { c.bad_checksum = true; }, "E205 Format error 3 | Read GPS track log"},
        {"loop", [](sim::GraviterConfig& c) { c.chain = sim::GraviterConfig::Chain::Loop; },
         "E205 Format error 19 | Read GPS track log"},
        {"outside", [](sim::GraviterConfig& c) { c.chain = sim::GraviterConfig::Chain::Outside; },
         "E205 Format error 10 | Read GPS track log"},
        {"stall", [](sim::GraviterConfig& c) { c.stall_ms = 3000; }, "E205 Format error 2 | Read GPS track log"},
        {"hang-up", [](sim::GraviterConfig& c) { c.hang_up_after_bytes = 500; },
         "E203 COM port read error | Read GPS track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::GraviterConfig config;
        config.flights = {flight("marcourt.igc")};
        config.records_per_block = 50;
        // Each case starts from the same one-flight configuration, and only its arm function adds
        // the fault.
        c.arm(config);
        start(std::make_unique<sim::GraviterInstrument>(config));
        EXPECT_LT(run(kAccessReadTrackLog, kProtocolGraviter, &complete_track_download), 0);
        EXPECT_EQ(last_error(), c.error);
        // A failed download must leave the track empty rather than partly filled.
        EXPECT_TRUE(app.track.points.empty());
        // Drops this case's emulator so the next start begins with a new instrument.
        emulator.reset();
    }
}

TEST_F(GraviterEmulatedTest, AnEmptyMemoryIsASuccessWithoutPoints) {
    // A default configuration holds no flights, and the download still ends with code 0.
    start(std::make_unique<sim::GraviterInstrument>(sim::GraviterConfig{}));
    EXPECT_EQ(run(kAccessReadTrackLog, kProtocolGraviter, &complete_track_download), 0) << last_error();
    EXPECT_EQ(ui.last_status(), "0 points received");
}

TEST(GraviterBatch, SavesTheWholeMemoryAsOziTrack) {
    if (!test::program_built()) GTEST_SKIP() << "the program is not built";
    test::TempFolder folder;
    const std::vector<sim::DegreeFix> fixes = flight("d3p.igc");
    sim::GraviterConfig config;
    config.flights = {fixes};
    config.full_image = true;
    // The emulator serves the instrument on a link inside the temporary folder, whose path the
    // program gets through /COM=.
    sim::Emulator emulator(std::make_unique<sim::GraviterInstrument>(config), folder.file("line"));
    ASSERT_EQ(emulator.start(), 0) << emulator.error();
    const std::string out = folder.file("track.plt");
    const test::ProgramRun result =
        test::run_program(folder, "/GPS=GRAVITER '/COM=" + emulator.link_path() + "' /NOSPLIT '/OZI_LOG=" + out + "'");
    EXPECT_EQ(result.exit_code, 0) << result.log;
    // OziExplorer track: six header lines, then "lat,lon,..." per point.
    std::istringstream lines(test::read_file(out));
    std::string line;
    for (int i = 0; i < 6; ++i) std::getline(lines, line);
    std::size_t n = 0;
    // Reading stops at the fix count, and the EXPECT_EQ after the loop catches a file with fewer
    // points.
    while (std::getline(lines, line) && n < fixes.size()) {
        double lat = 0, lon = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), " %lf, %lf", &lat, &lon), 2) << line;
        // The 2e-7 rad tolerance of the other test converted to degrees, plus 1e-6 degree for the
        // decimal text.
        EXPECT_NEAR(lat, fixes[n].latitude, 2e-7 / kDegToRad + 1e-6) << n;
        EXPECT_NEAR(lon, fixes[n].longitude, 2e-7 / kDegToRad + 1e-6) << n;
        ++n;
    }
    EXPECT_EQ(n, fixes.size());

    // A broken chain: exit code 1, no file.
    test::TempFolder second;
    // Same flights with a looping chain: the program must exit with 1 and write no track file.
    config.chain = sim::GraviterConfig::Chain::Loop;
    sim::Emulator looping(std::make_unique<sim::GraviterInstrument>(config), second.file("line"));
    ASSERT_EQ(looping.start(), 0);
    const test::ProgramRun failed =
        test::run_program(second, "/GPS=GRAVITER '/COM=" + looping.link_path() + "' '/OZI_LOG=" + second.file("t.plt") + "'");
    EXPECT_EQ(failed.exit_code, 1) << failed.log;
    EXPECT_FALSE(std::filesystem::exists(second.file("t.plt")));
}

}  // namespace
}  // namespace zk
