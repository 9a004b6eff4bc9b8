// IQ Basic downloads and uploads end to end: the real workers and serial code
// against the emulated instrument on a pseudo-terminal.
#include <gtest/gtest.h>

#include "sim/iqbasic/iqbasic_instrument.h"
#include "tests/common/instrument_fixture.h"

namespace zk {
namespace {

using test::igc_positions;
using test::read_file;
using test::shared_flight;

// Adds to the shared instrument fixture a builder for flight lists and a pointer to the emulated
// instrument, for tests that inspect what the instrument received.
class IqBasicEmulatedTest : public test::InstrumentTest {
protected:
    // Flights are numbered from 25 in the order given, e.g. {"a", "b"} gives a = 25 and b = 26.
    sim::IqBasicConfig config_with(const std::vector<std::string>& names) {
        sim::IqBasicConfig config;
        int number = 25;
        for (const std::string& name : names) {
            config.flights.push_back(sim::make_iqbasic_flight(read_file(shared_flight(name)), number++));
        }
        return config;
    }
    sim::IqBasicInstrument* instrument = nullptr;
};

TEST_F(IqBasicEmulatedTest, DownloadsTheChosenFlightWithItsRawText) {
    const std::string igc = read_file(shared_flight("MurphyJ-2022-03-26.igc"));
    // marcourt becomes flight 25 and MurphyJ flight 26; the dialog answer {1} picks the second
    // list entry.
    instrument = start(std::make_unique<sim::IqBasicInstrument>(config_with({"marcourt.igc", "MurphyJ-2022-03-26.igc"})));
    answer_dialog({1});
    EXPECT_EQ(run(kAccessReadTrackLog, kProtocolIqBasic, &complete_track_download), 1) << last_error();

    // The downloaded points must equal those parsed from the source text.
    EXPECT_EQ(app.track.points, igc_positions(igc));
    EXPECT_TRUE(app.track.raw_igc.bytes == igc) << "raw text differs";
    EXPECT_EQ(app.track.raw_igc.start_time, app.track.points.front().time);
    EXPECT_EQ(app.track.source_kind, SourceKind::IqBasic);
    EXPECT_EQ(app.track.has_pressure_altitude, 1);
    EXPECT_EQ(app.track.instrument_name, "IQ-BASIC");
    ASSERT_EQ(ui.track_list_requests.size(), 1U);
    EXPECT_EQ(ui.track_list_requests[0].caption, "Track List (" + emulator->link_path() + ", IQ-BASIC)");
    EXPECT_EQ(ui.track_list_requests[0].rows.size(), 2U);
    // List entry 1 is the instrument's flight 26.
    EXPECT_EQ(instrument->requests().back(), "ACT_21_1A");
    bool device_line_seen = false;
    // |= keeps any earlier match, so one matching detail line anywhere in the list is enough.
    for (const std::string& d : ui.details) device_line_seen |= d == "IQ-BASIC, SW 1.1.05, S/N 1137";
    EXPECT_TRUE(device_line_seen);
}

TEST_F(IqBasicEmulatedTest, TwoFlightsMergeInTimeOrderAndAStallBelowTheSilenceIsHarmless) {
    const std::string early = read_file(shared_flight("marcourt.igc"));
    const std::string late = read_file(shared_flight("MurphyJ-2022-03-26.igc"));
    sim::IqBasicConfig config = config_with({"MurphyJ-2022-03-26.igc", "marcourt.igc"});
    // With device type 0 the instrument name is expected to be "6015" instead of "IQ-BASIC".
    config.device_type = 0;
    config.faults.stall_before_line = 40;
    config.faults.stall_ms = 1200;
    start(std::make_unique<sim::IqBasicInstrument>(std::move(config)));
    answer_dialog({0, 1});
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolIqBasic, &complete_track_download), 1) << last_error();

    std::vector<TrackPoint> expected = igc_positions(early);
    std::vector<TrackPoint> second = igc_positions(late);
    // In the merged track the later flight's first point is expected with its flags cleared.
    second.front().flags = 0;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(app.track.points, expected);
    EXPECT_TRUE(app.track.raw_igc.bytes == late + early) << "raw text is kept in arrival order";
    EXPECT_EQ(app.track.instrument_name, "6015");
}

TEST_F(IqBasicEmulatedTest, FaultsEndTheJobAndInstallNothing) {
    struct Case {
        const char* name;
        int corrupt_line;
        long hang_up;
        const char* error;
    };
    const Case cases[] = {
        {"corrupted line", 30, -1, "Format error"},
        {"hang-up", -1, 5000, "COM port read error | Read GPS track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::IqBasicConfig config = config_with({"d3p.igc"});
        config.faults.corrupt_line = c.corrupt_line;
        config.faults.hang_up_after_bytes = c.hang_up;
        start(std::make_unique<sim::IqBasicInstrument>(std::move(config)));
        answer_dialog({0});
        EXPECT_LT(run(kAccessReadTrackLog, kProtocolIqBasic, &complete_track_download), 0);
        EXPECT_NE(last_error().find(c.error), std::string::npos) << last_error();
        EXPECT_TRUE(app.track.points.empty());
        // The emulator is dropped before the next case, so each case starts a fresh one.
        emulator.reset();
    }
}

TEST_F(IqBasicEmulatedTest, SilentInstrumentAndEmptyListFail) {
    // A batch record with timeout 2 bounds the wait on the instrument that never answers.
    app.batch = BatchRecord{};
    app.batch->timeout = 2;
    sim::IqBasicConfig silent;
    silent.silent = true;
    start(std::make_unique<sim::IqBasicInstrument>(silent));
    EXPECT_LT(run(kAccessReadTrackLog, kProtocolIqBasic, &complete_track_download), 0);
    EXPECT_EQ(last_error(), "No valid response from GPS | Get GPS product data");
    emulator.reset();

    // A default config has no flights, so the list comes back empty.
    start(std::make_unique<sim::IqBasicInstrument>(sim::IqBasicConfig{}));
    EXPECT_LT(run(kAccessReadTrackLog, kProtocolIqBasic, &complete_track_download), 0);
    EXPECT_EQ(last_error(), "No tracks found | Read track list");
}

// Converts degrees to radians and then to semicircles; the name is stored as the waypoint's
// comment.
Waypoint make_waypoint(const char* name, double lat, double lon, int altitude) {
    Waypoint w;
    w.set_comment(name);
    w.latitude = radians_to_semicircles(lat * kDegreesToRadians);
    w.longitude = radians_to_semicircles(lon * kDegreesToRadians);
    w.altitude = altitude;
    return w;
}

TEST_F(IqBasicEmulatedTest, WaypointsGoUpAndComeBack) {
    instrument = start(std::make_unique<sim::IqBasicInstrument>(sim::IqBasicConfig{}));
    JobData data;
    data.waypoints = {make_waypoint("Takeoff North", 46.2057, 7.5083, 1200),
                      make_waypoint("LZ", -33.5, -70.25, 12000)};
    EXPECT_EQ(run(kAccessSendWaypoints, kProtocolIqBasic, &complete_waypoint_upload, std::move(data)), 0)
        << last_error();
    ASSERT_EQ(instrument->waypoint_lines().size(), 2U);
    // The name is padded to 16 characters, -33.5 degrees is written as S 33'30.000, and the
    // altitude 12000 goes up as 10000.
    EXPECT_EQ(instrument->waypoint_lines()[1], "LZ              ;S  33'30.000;W 070'15.000; 10000;   400");

    EXPECT_EQ(run(kAccessReadWaypoints, kProtocolIqBasic, &complete_waypoint_download), 0) << last_error();
    ASSERT_EQ(app.waypoints.items.size(), 2U);
    const Waypoint& first = app.waypoints.items[0];
    // The identifier is expected to be the first six characters of the name in upper case.
    EXPECT_EQ(first.id_text(), "TAKEOF");
    // The comment comes back padded to 16 characters.
    EXPECT_EQ(first.comment_text(), "Takeoff North   ");
    EXPECT_EQ(first.altitude, 1200);
    // Within the format's thousandth of a minute.
    EXPECT_NEAR(semicircles_to_degrees(first.latitude), 46.2057, 1.0 / 60000);
    EXPECT_NEAR(semicircles_to_degrees(first.longitude), 7.5083, 1.0 / 60000);
    // The second waypoint comes back with the clamped altitude, not 12000.
    EXPECT_EQ(app.waypoints.items[1].altitude, 10000);
}

TEST_F(IqBasicEmulatedTest, ARejectedWaypointIsCountedAndTheFirstAnswerShown) {
    sim::IqBasicConfig config;
    // The test expects one of the three waypoints to be rejected; the message counts the two
    // accepted and quotes the instrument's first error answer.
    config.reject_waypoint = 1;
    start(std::make_unique<sim::IqBasicInstrument>(config));
    JobData data;
    data.waypoints = {make_waypoint("A", 46, 7, 1), make_waypoint("B", 46, 7, 2), make_waypoint("C", 46, 7, 3)};
    EXPECT_LT(run(kAccessSendWaypoints, kProtocolIqBasic, &complete_waypoint_upload, std::move(data)), 0);
    EXPECT_EQ(last_error(), "2 of 3 waypoints ok. First error was \"Error: bad waypoint\" | Waypoint upload response error");
}

}  // namespace
}  // namespace zk
