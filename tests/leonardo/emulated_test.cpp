// Leonardo end to end: the real workers and serial code against the emulated
// instrument on a pseudo-terminal; and the built program headless.
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/leonardo/leonardo_instrument.h"
#include "tests/common/instrument_fixture.h"

namespace zk {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Reads a shared IGC flight and turns it into degree fixes. The same fixes serve both to load the
// emulated instrument and as the expected result.
std::vector<sim::DegreeFix> flight(const char* name) {
    return sim::igc_degree_fixes(test::read_file(test::shared_flight(name)));
}

// Compares fixes against points starting at index from, so the second flight can be checked after
// the first. The first point of each flight must carry flag 1 and the rest 0.
void expect_flight(const std::vector<TrackPoint>& points, std::size_t from, const std::vector<sim::DegreeFix>& fixes) {
    // ASSERT rather than EXPECT, because the indexing below would run past the end if there were
    // too few points.
    ASSERT_GE(points.size(), from + fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const TrackPoint& p = points[from + i];
        EXPECT_EQ(p.time, fixes[i].time) << i;
        EXPECT_EQ(p.flags, i == 0 ? 1U : 0U) << i;
        // Single-precision radians.
        EXPECT_NEAR(semicircles_to_radians(p.latitude), fixes[i].latitude * kDegToRad, 1e-7) << i;
        EXPECT_NEAR(semicircles_to_radians(p.longitude), fixes[i].longitude * kDegToRad, 1e-7) << i;
        EXPECT_EQ(p.pressure_altitude, fixes[i].pressure_altitude) << i;
        // The GPS altitude is stored at ten times the fix's GNSS altitude.
        EXPECT_EQ(p.gps_altitude, fixes[i].gnss_altitude * 10) << i;
    }
}

class LeonardoEmulatedTest : public test::InstrumentTest {};

// The second flight's points must follow the first's directly, which ties the order of the points
// to the order of the flights.
TEST_F(LeonardoEmulatedTest, DownloadsTwoFlightsAcrossPagesInTimeOrder) {
    sim::LeonardoConfig config;
    config.flights = {flight("marcourt.igc"), flight("MurphyJ-2022-03-26.igc")};
    config.first_address = 0xFE0FF0;  // 16 bytes before a page end, and wrapping from page 255 to 0
    start(std::make_unique<sim::LeonardoInstrument>(config));
    // Queues the indexes 0 and 1 for the track list. The end of the test checks that exactly one
    // list was shown, with two rows.
    answer_dialog({0, 1});
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolLeonardoPro, &complete_track_download), 0) << last_error();
    expect_flight(app.track.points, 0, config.flights[0]);
    expect_flight(app.track.points, config.flights[0].size(), config.flights[1]);
    EXPECT_EQ(app.track.source_kind, SourceKind::LeonardoAscent);
    EXPECT_EQ(app.track.has_pressure_altitude, 1);
    EXPECT_EQ(app.track.instrument_name, "LeonardoPro");
    EXPECT_EQ(app.track.instrument_description, "LEONARDO PRO XC SN004711 SW3.21");
    EXPECT_EQ(app.track.owner_tag, "LeonardoPro: 004711");
    ASSERT_EQ(ui.track_list_requests.size(), 1U);
    EXPECT_EQ(ui.track_list_requests[0].rows.size(), 2U);
}

TEST_F(LeonardoEmulatedTest, FaultsEndWithTheirCodeAndInstallNothing) {
    struct Case {
        const char* name;
        void (*arm)(sim::LeonardoConfig&);
        const char* error;
    };
    // Each injected fault must end with its own error code, and no points may be installed.
    const Case cases[] = {
        {"checksum", [](sim::LeonardoConfig& c) { c.bad_checksum = true; }, "Error 20 reading track log"},
        {"corrupt page", [](sim::LeonardoConfig& c) { c.corrupt_page = 6; }, "Error 16 reading track log"},
        {"stall", [](sim::LeonardoConfig& c) { c.stall_ms = 3000; }, "Error 12 reading track log"},
        {"hang-up", [](sim::LeonardoConfig& c) { c.hang_up_after_bytes = 1000; }, "Error 13 reading track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::LeonardoConfig config;
        config.flights = {flight("d3p.igc")};
        c.arm(config);
        start(std::make_unique<sim::LeonardoInstrument>(config));
        answer_dialog({0});
        EXPECT_LT(run(kAccessReadTrackLog, kProtocolLeonardoPro, &complete_track_download), 0);
        EXPECT_EQ(last_error(), std::string(c.error) + " | Read GPS track log");
        EXPECT_TRUE(app.track.points.empty());
        // Drops this emulator, so the next pass's start() builds a fresh instrument with the next
        // fault.
        emulator.reset();
    }
}

TEST_F(LeonardoEmulatedTest, UploadLeavesNoStaleOrDuplicateRecords) {
    auto* instrument = start(std::make_unique<sim::LeonardoInstrument>(sim::LeonardoConfig{}));
    // Ten old waypoints with empty slots between them, out to slot 27.
    for (int i = 0; i < 10; ++i) {
        sim::LeonardoWaypoint w;
        w.id = "OLD" + std::to_string(i);
        w.name = "old " + std::to_string(i);
        w.latitude = 46 + i * 0.01;
        w.longitude = 7;
        w.altitude = 1000 + i;
        // Old waypoints go into slots 0, 3, … 27 of the non-competition pages. This leaves empty
        // slots between them that the upload must compact.
        instrument->store_waypoint(false, i * 3, w);
    }
    JobData data;
    for (int i = 0; i < 4; ++i) {
        Waypoint w;
        w.set_id("NEW" + std::to_string(i));
        w.set_comment("new " + std::to_string(i));
        w.latitude = radians_to_semicircles((45.5 + i * 0.01) * kDegToRad);
        w.longitude = radians_to_semicircles(6.5 * kDegToRad);
        w.altitude = 2000 + i;
        // Only the first new waypoint has type 1. The read-back checks that this type survives.
        w.type = i == 0 ? 1 : 0;
        data.waypoints.push_back(w);
    }
    EXPECT_EQ(run(kAccessSendWaypoints, kProtocolLeonardoPro, &complete_waypoint_upload, std::move(data)), 0)
        << last_error();
    // 28 counts slots 0 through 27, the whole range the old records reached: the 4 new records
    // plus the rewritten old ones and cleared slots.
    EXPECT_EQ(ui.last_status(), "28 wpts sent (4 new, 0 errors)");

    EXPECT_EQ(run(kAccessReadWaypoints, kProtocolLeonardoPro, &complete_waypoint_download), 0) << last_error();
    const std::vector<Waypoint>& read = app.waypoints.items;
    // 4 new plus 10 old records gives 14. No old record is lost or written twice.
    ASSERT_EQ(read.size(), 14U);  // the four new ones first, then each old one once
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(read[static_cast<std::size_t>(i)].id_text(), "NEW" + std::to_string(i));
        EXPECT_EQ(read[static_cast<std::size_t>(i)].comment_text(), "new " + std::to_string(i));
        EXPECT_EQ(read[static_cast<std::size_t>(i)].altitude, 2000 + i);
        EXPECT_NEAR(semicircles_to_degrees(read[static_cast<std::size_t>(i)].latitude), 45.5 + i * 0.01, 1e-5);
    }
    EXPECT_EQ(read[0].type, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(read[static_cast<std::size_t>(4 + i)].id_text(), "OLD" + std::to_string(i));
    EXPECT_EQ(instrument->waypoints(false).size(), 14U);
    EXPECT_TRUE(instrument->waypoints(true).empty());  // the competition pages were not touched
}

// Runs the built program in batch mode against the emulator. With /TRACK=0 the one saved IGC file
// must hold the second configured flight.
TEST(LeonardoBatch, SavesTheNewestFlightAsIgc) {
    if (!test::program_built()) GTEST_SKIP() << "the program is not built";
    test::TempFolder folder;
    std::filesystem::create_directory(folder.file("out"));
    sim::LeonardoConfig config;
    config.flights = {flight("marcourt.igc"), flight("MurphyJ-2022-03-26.igc")};
    sim::Emulator emulator(std::make_unique<sim::LeonardoInstrument>(config), folder.file("line"));
    ASSERT_EQ(emulator.start(), 0) << emulator.error();
    const test::ProgramRun result = test::run_program(
        folder, "/GPS=LEONARDO '/COM=" + emulator.link_path() + "' '/IGC_LOG=" + folder.file("out") + "/' /TRACK=0");
    EXPECT_EQ(result.exit_code, 0) << result.log;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("out"))) files.push_back(e.path());
    // Exactly one file is expected, so a second or a partial output also fails the test.
    ASSERT_EQ(files.size(), 1U) << result.log;
    const std::vector<TrackPoint> saved = test::igc_positions(test::read_file(files[0].string()));
    const std::vector<sim::DegreeFix>& newest = config.flights[1];
    ASSERT_EQ(saved.size(), newest.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].time, newest[i].time);
        // The tolerance is 1/60000 of a degree, which is one thousandth of a minute, the IGC
        // position resolution.
        EXPECT_NEAR(semicircles_to_degrees(saved[i].latitude), newest[i].latitude, 1.0 / 60000);
        EXPECT_EQ(saved[i].pressure_altitude, newest[i].pressure_altitude);
    }
}

}  // namespace
}  // namespace zk
