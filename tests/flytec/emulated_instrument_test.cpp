// Flytec downloads and uploads end to end: the real workers and serial code
// against the emulated instrument on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/app/app.h"
#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/flytec/flytec_instrument.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Drives Flytec track and waypoint transfers through the real dispatch table, workers and serial
// code, against a FlytecInstrument behind an Emulator link in a temporary directory. Each test
// builds a config, then calls start to bring the emulated instrument up and point the PortName
// setting at its link. It queues any scripted dialog answers and then calls run, which dispatches
// one job, waits for it and returns the worker's result. Expected track points come from
// expected_points, which decodes the same IGC text without going through the download path. Loops
// reuse the fixture, so tests clear the track, dialog requests and boxes between cases.
std::string read_flight(const std::string& name) {
    std::ifstream in(std::string(ZK_SHARED_DIR) + "/flights/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The positions a flight's B records stand for, decoded here on their own.
std::vector<TrackPoint> expected_points(const std::string& igc) {
    std::vector<TrackPoint> points;
    std::istringstream lines(igc);
    std::string line;
    // date is the timestamp of the day named by the HFDTE header and stays 0 until that header is
    // read. Each point's time is date plus day_offset plus its seconds since midnight.
    uint32_t date = 0;
    uint32_t day_offset = 0;
    int previous = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("HFDTE", 0) == 0) {
            // Both header spellings are accepted. The date digits start at offset 10 after
            // "HFDTEDATE:" and at offset 5 right after "HFDTE". For example, "HFDTEDATE:060321"
            // yields day 6, month 3 and year 2021.
            const std::size_t at = line.rfind("HFDTEDATE:", 0) == 0 ? 10 : 5;
            SystemTime d{};
            d.day = static_cast<uint16_t>(std::stoi(line.substr(at, 2)));
            d.month = static_cast<uint16_t>(std::stoi(line.substr(at + 2, 2)));
            // Two-digit years are taken as 20xx.
            d.year = static_cast<uint16_t>(2000 + std::stoi(line.substr(at + 4, 2)));
            date = timestamp_from_date(d);
            continue;
        }
        if (line.empty() || line[0] != 'B') continue;
        int h, mi, s, lat_d, lat_m, lat_t, lon_d, lon_m, lon_t, pressure, gnss;
        char ns, ew, valid;
        // The fields are the time as hhmmss, then the latitude as two-digit degrees, minutes and
        // thousandths of a minute with N or S. The longitude follows as three-digit degrees,
        // minutes and thousandths with E or W, then the validity flag and the five-digit pressure
        // and GNSS altitudes.
        const int fields = std::sscanf(line.c_str(), "B%2d%2d%2d%2d%2d%3d%c%3d%2d%3d%c%c%5d%5d", &h, &mi, &s, &lat_d,
                                       &lat_m, &lat_t, &ns, &lon_d, &lon_m, &lon_t, &ew, &valid, &pressure, &gnss);
        // A B record that does not fill all 14 fields fails the test and names the offending line.
        EXPECT_EQ(fields, 14) << line;
        const int t = h * 3600 + mi * 60 + s;
        // A clock that steps back by an hour or more is taken as passing midnight. With previous
        // at 86000 (23:53:20) and t at 100 (00:01:40), 86000 >= 3700 holds, so a day is added to
        // this and every later point. Smaller steps back keep the same day.
        if (!points.empty() && previous >= t + 3600) day_offset += 86400;
        previous = t;
        TrackPoint p;
        // Only the first decoded point opens a segment.
        p.flags = points.empty() ? kSegmentStart : 0;
        p.time = date + day_offset + static_cast<uint32_t>(t);
        // Thousandths of a minute divided by 60000 give degrees. For example, 46 degrees, 12
        // minutes and 345 thousandths make 46 + 0.2 + 0.00575 = 46.20575 degrees, before the
        // conversion to radians and then to semicircles.
        const double lat = (lat_d + lat_m / 60.0 + lat_t / 60000.0) * kDegreesToRadians;
        const double lon = (lon_d + lon_m / 60.0 + lon_t / 60000.0) * kDegreesToRadians;
        p.latitude = radians_to_semicircles(ns == 'S' ? -lat : lat);
        p.longitude = radians_to_semicircles(ew == 'W' ? -lon : lon);
        // The GPS altitude is expected at ten times the record's GNSS value, while the pressure
        // altitude is expected exactly as read.
        p.gps_altitude = gnss * 10;
        p.pressure_altitude = pressure;
        points.push_back(p);
    }
    return points;
}

// The fixture owns the scripted UI, the App built on it and the emulator. ui is declared before
// app, so it is constructed first and app{ui} receives a live object.
class FlytecEmulatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Jobs are looked up through the standard dispatch table, so the real workers run.
        app.jobs.table = &standard_dispatch_table();
        char templ[] = "/tmp/zk-flytec-XXXXXX";
        // mkdtemp fills in the XXXXXX in place and returns null on failure. The directory it
        // creates holds the emulator's link.
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        // The emulator is destroyed before the directory holding its link is removed.
        emulator.reset();
        fs::remove_all(dir);
    }

    void start(sim::FlytecConfig config, int baud = 0) {
        // The raw instrument pointer is kept for inspecting requests after ownership moves into
        // the emulator. It stays valid only until the emulator is reset or replaced.
        auto made = std::make_unique<sim::FlytecInstrument>(std::move(config));
        instrument = made.get();
        sim::EmulatorOptions options;
        // baud is passed through as given; only the abort test sets it to a nonzero value.
        options.baud = baud;
        // A second call to start replaces the previous emulator, which this assignment destroys.
        emulator = std::make_unique<sim::Emulator>(std::move(made), (dir / "flytec").string(), options);
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
        // Pointing the PortName setting at the link makes the dispatched job open the emulated
        // instrument.
        app.settings.set_text("PortName", emulator->link_path());
    }

    // Runs one job to its end and returns the worker's result.
    int run(int access, int protocol, void (*complete)(DeviceJob&), JobData data = {}) {
        // -99 is returned if the completion never runs.
        int result = -99;
        // transfer_busy is set before dispatching, as every direct dispatch in these tests does.
        app.jobs.transfer_busy = 1;
        const int dispatched = dispatch_job(
            app, access, protocol, 0,
            [&result, complete](DeviceJob& job) {
                result = job.result;
                complete(job);
            },
            std::move(data));
        EXPECT_EQ(dispatched, 0);
        // wait_for_job_end returns false if the job outlasts the limit, which marks the test
        // failed without stopping it.
        EXPECT_TRUE(wait_for_job_end(app, 180000));
        // Posted UI work is carried out here, before result is returned and before the caller
        // inspects app and ui.
        ui.run_posted();
        return result;
    }

    // Boxes are searched newest first, so the latest error comes back as "text | caption", or an
    // empty string if there is no error box. The lock guards boxes against the worker thread.
    std::string last_error() {
        std::lock_guard lock(ui.mutex());
        for (auto it = ui.boxes.rbegin(); it != ui.boxes.rend(); ++it) {
            if (it->kind == BoxKind::Error) return it->text + " | " + it->caption;
        }
        return "";
    }

    // The defaults describe a COMPEO+ on version 2.30. Each IGC text becomes one stored flight,
    // kept in the order given.
    sim::FlytecConfig config_with(std::vector<std::string> flights, std::string product = "COMPEO+",
                                  std::string version = "2.30") {
        sim::FlytecConfig config;
        config.product = std::move(product);
        config.version = std::move(version);
        for (std::string& f : flights) config.flights.push_back(sim::make_flytec_flight(std::move(f)));
        return config;
    }

    // Queues one OK press on the track list dialog with the given rows selected. Tests that expect
    // no dialog queue nothing.
    void answer_dialog(std::vector<int> rows) {
        TrackListAnswer answer;
        answer.button = TrackListButton::Ok;
        answer.selected_rows = std::move(rows);
        ui.track_list_answers.push_back(answer);
    }

    fs::path dir;
    ScriptedUi ui;
    App app{ui};
    sim::FlytecInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(FlytecEmulatedTest, DownloadsRealFlightsWithTheirRawText) {
    for (const char* name : {"marcourt.igc", "MurphyJ-2022-03-26.igc", "lunch-break.igc", "discontinuity.igc"}) {
        SCOPED_TRACE(name);
        // The instrument holds d3p.igc first and the flight under test second. Selecting row 1
        // therefore picks the flight under test, and the dialog lists two rows.
        const std::string igc = read_flight(name);
        start(config_with({read_flight("d3p.igc"), igc}));
        answer_dialog({1});
        // A trusted download returns 1 here, whereas the flight stripped of G records further down
        // returns 0.
        EXPECT_EQ(run(kAccessReadTrackLog, kProtocolFlytec, &complete_track_download), 1) << last_error();

        EXPECT_EQ(app.track.points, expected_points(igc));
        EXPECT_TRUE(app.track.raw_igc.bytes == igc) << "raw text differs";
        EXPECT_EQ(app.track.raw_igc.start_time, app.track.points.front().time);
        // The manufacturer and logger id are expected to be the two three-character groups after
        // the leading character of the IGC text.
        EXPECT_EQ(app.track.raw_igc.manufacturer, igc.substr(1, 3));
        EXPECT_EQ(app.track.raw_igc.logger_id, igc.substr(4, 3));
        EXPECT_EQ(app.track.source_kind, SourceKind::Flytec);
        EXPECT_EQ(app.track.has_pressure_altitude, 1);
        EXPECT_EQ(app.track.trusted_download, 1);
        EXPECT_EQ(app.track.instrument_name, "Compeo+");
        EXPECT_EQ(app.track.instrument_description, "COMPEO+ SN01234 SW2.30");
        ASSERT_EQ(ui.track_list_requests.size(), 1U);
        // The caption names the link path and the model name derived from the product string.
        EXPECT_EQ(ui.track_list_requests[0].caption, "Track List (" + emulator->link_path() + ", Compeo+)");
        EXPECT_EQ(ui.track_list_requests[0].rows.size(), 2U);
        // The final request asks for row 1, writing the index as two digits.
        EXPECT_EQ(instrument->requests().back(), "PBRTR,01");
        // Per-flight state is cleared so that the next iteration's check for exactly one dialog
        // request holds.
        ui.track_list_requests.clear();
        app.track = TrackLog{};
    }
}

TEST_F(FlytecEmulatedTest, TwoFlightsMergeInTimeOrderWhicheverComesFirst) {
    const std::string early = read_flight("marcourt.igc");      // 2021
    const std::string late = read_flight("MurphyJ-2022-03-26.igc");  // 2022
    // The 2022 flight is stored before the 2021 one, so the merged order cannot come from storage
    // order.
    start(config_with({late, early}));
    answer_dialog({0, 1});
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolFlytec, &complete_track_download), 1) << last_error();

    std::vector<TrackPoint> expected = expected_points(early);
    std::vector<TrackPoint> second = expected_points(late);
    // The later flight continues the merged track instead of opening a second segment.
    second.front().flags = 0;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(app.track.points, expected);
    EXPECT_TRUE(app.track.raw_igc.bytes == late + early) << "raw text is kept in arrival order";
    // The status line reports the total number of merged points.
    EXPECT_EQ(ui.last_status(), std::to_string(expected.size()) + " points received");
}

TEST_F(FlytecEmulatedTest, ModelAndVersionDecideHowTheFlightIsAsked) {
    struct Case {
        const char* product;
        const char* version;
        bool list;
        const char* model;
    };
    // COMPEO on 2.19 is read without the track list and on 2.20 with it, while the Competino+ on
    // 3.00 is read without it.
    const Case cases[] = {
        {"COMPEO", "2.19", false, "Compeo"},
        {"COMPEO", "2.20", true, "Compeo"},
        {"IQ COMPETINO+", "3.00", false, "Competino+"},
    };
    const std::string igc = read_flight("marcourt.igc");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.version);
        start(config_with({igc}, c.product, c.version));
        if (c.list) answer_dialog({0});
        ASSERT_EQ(run(kAccessReadTrackLog, kProtocolFlytec, &complete_track_download), 1) << last_error();
        EXPECT_EQ(app.track.points, expected_points(igc));
        EXPECT_EQ(app.track.instrument_name, c.model);
        const std::vector<std::string> requests = instrument->requests();
        // When "PBRTL," is absent, the flight is fetched by a final "PBRIGC," request and no
        // dialog is shown.
        const bool asked_list = std::find(requests.begin(), requests.end(), "PBRTL,") != requests.end();
        EXPECT_EQ(asked_list, c.list);
        EXPECT_EQ(requests.back(), c.list ? "PBRTR,00" : "PBRIGC,");
        EXPECT_EQ(ui.track_list_requests.size(), c.list ? 1U : 0U);
        ui.track_list_requests.clear();
        app.track = TrackLog{};
    }
}

TEST_F(FlytecEmulatedTest, FaultsEndTheJobWithTheirMessageAndInstallNothing) {
    const std::string igc = read_flight("marcourt.igc");
    struct Case {
        const char* what;
        int corrupt_line = -1;
        int stall_before_line = -1;
        long hang_up_after = -1;
        bool overlap = false;
        const char* message;
    };
    const Case cases[] = {
        {"corrupted line", 10, -1, -1, false, "E206 Format error 22 | Read GPS track log"},
        {"stall", -1, 8, -1, false, "No points detected | Read GPS track log"},
        {"hang-up", -1, -1, 4000, false, "E203 COM port read error | Read GPS track log"},
        {"overlapping flights", -1, -1, -1, true, "Overlapping track start/stop times | Read GPS track log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Overlap comes from storing the same flight twice and selecting both.
        sim::FlytecConfig config = config_with(c.overlap ? std::vector<std::string>{igc, igc}
                                                         : std::vector<std::string>{igc});
        config.corrupt_line = c.corrupt_line;
        config.stall_before_line = c.stall_before_line;
        config.stall_ms = 4000;  // well beyond the 2000 ms that end a flight
        config.hang_up_after_bytes = c.hang_up_after;
        start(std::move(config));
        answer_dialog(c.overlap ? std::vector<int>{0, 1} : std::vector<int>{0});
        EXPECT_LT(run(kAccessReadTrackLog, kProtocolFlytec, &complete_track_download), 0);
        EXPECT_EQ(last_error(), c.message);
        EXPECT_TRUE(app.track.points.empty());
        EXPECT_TRUE(app.track.raw_igc.empty());
        // last_transfer_failed is expected to be set after every one of these faults.
        EXPECT_EQ(app.jobs.last_transfer_failed.load(), 1);
        // The lock is held to the end of the iteration while the boxes are cleared.
        std::lock_guard lock(ui.mutex());
        ui.boxes.clear();
    }
}

TEST_F(FlytecEmulatedTest, AbortDuringTheFlightEndsQuietly) {
    // At 57600 baud, the flight is expected to still be streaming when the abort is requested.
    start(config_with({read_flight("lunch-break.igc")}), 57600);
    answer_dialog({0});
    app.jobs.transfer_busy = 1;
    int result = 0;
    ASSERT_EQ(dispatch_job(app, kAccessReadTrackLog, kProtocolFlytec, 0,
                           [&result](DeviceJob& job) {
                               result = job.result;
                               complete_track_download(job);
                           }),
              0);
    // Waits at most 600 × 20 ms = 12 s for a status starting with "Track position", which shows
    // that points are arriving.
    for (int i = 0; i < 600; ++i) {
        {
            std::lock_guard lock(ui.mutex());
            if (!ui.statuses.empty() && ui.statuses.back().rfind("Track position", 0) == 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // transfer_busy is cleared before the abort is requested.
    app.jobs.transfer_busy = 0;
    EXPECT_EQ(request_abort(app), 0);
    EXPECT_TRUE(wait_for_job_end(app, 10000));
    // An abort ends with a negative result and the "Transfer aborted" status, but no error box.
    EXPECT_LT(result, 0);
    EXPECT_EQ(ui.last_status(), "Transfer aborted");
    EXPECT_EQ(last_error(), "");
    EXPECT_TRUE(app.track.points.empty());
    EXPECT_TRUE(app.track.raw_igc.empty());
}

TEST_F(FlytecEmulatedTest, FlightWithoutGRecordsIsKeptButNotTrusted) {
    std::string igc;
    std::istringstream lines(read_flight("marcourt.igc"));
    for (std::string line; std::getline(lines, line);) {
        // Every line starting with G is dropped, which leaves the B records, and so
        // expected_points, unchanged.
        if (line[0] != 'G') igc += line + "\n";
    }
    start(config_with({igc}));
    answer_dialog({0});
    EXPECT_EQ(run(kAccessReadTrackLog, kProtocolFlytec, &complete_track_download), 0);
    EXPECT_EQ(app.track.points, expected_points(igc));
    // The track is still installed, but it is not marked trusted, and an info box reports the
    // missing G records.
    EXPECT_EQ(app.track.trusted_download, 0);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().kind, BoxKind::Info);
    EXPECT_EQ(ui.boxes.back().text, "No G-records found");
}

TEST_F(FlytecEmulatedTest, WaypointsGoUpAndComeBackWithinTheFormatsPrecision) {
    start(config_with({}));
    struct Sent {
        double lat, lon;
        int altitude;
        const char* comment;
        const char* id;
        const char* name;
        int altitude_back;
    };
    // The expected id is the comment's first six characters in capitals, with a trailing blank
    // dropped ("Table " gives "TABLE"). The expected name is the comment in capitals, cut to 17
    // characters. Altitudes come back limited to 0..9999, so -20 returns as 0 and 12000 as 9999.
    const Sent sent[] = {
        {46.205767, 6.143217, 1203, "Takeoff Saleve", "TAKEOF", "TAKEOFF SALEVE", 1203},
        {-33.918861, 18.4233, -20, "Table Mountain landing field", "TABLE", "TABLE MOUNTAIN LA", 0},
        {64.1466, -21.9426, 12000, "hut", "HUT", "HUT", 9999},
    };
    JobData data;
    for (const Sent& s : sent) {
        Waypoint w;
        w.latitude = radians_to_semicircles(s.lat * kDegreesToRadians);
        w.longitude = radians_to_semicircles(s.lon * kDegreesToRadians);
        w.altitude = s.altitude;
        w.set_comment(s.comment);
        data.waypoints.push_back(w);
    }
    // The upload finishes first; a second job then reads the instrument's stored waypoints back.
    ASSERT_EQ(run(kAccessSendWaypoints, kProtocolFlytec, &complete_waypoint_upload, std::move(data)), 0)
        << last_error();
    EXPECT_EQ(ui.last_status(), "Waypoint 3 sent");
    ASSERT_EQ(instrument->waypoints().size(), 3U);

    ASSERT_EQ(run(kAccessReadWaypoints, kProtocolFlytec, &complete_waypoint_download), 0) << last_error();
    EXPECT_EQ(ui.last_status(), "3 waypoints received");
    ASSERT_EQ(app.waypoints.items.size(), 3U);
    // Half a thousandth of an arc-minute, in semicircles, plus rounding.
    const double tolerance = std::ldexp(1.0, 31) / 180.0 / 120000.0 + 2;
    // The tolerance works out to 2^31/180 ≈ 11930465 semicircles per degree, divided by 120000 ≈
    // 99.4, plus 2, about 101.4 semicircles.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(sent[i].comment);
        const Waypoint& w = app.waypoints.items[i];
        EXPECT_NEAR(w.latitude, radians_to_semicircles(sent[i].lat * kDegreesToRadians), tolerance);
        EXPECT_NEAR(w.longitude, radians_to_semicircles(sent[i].lon * kDegreesToRadians), tolerance);
        EXPECT_EQ(w.altitude, sent[i].altitude_back);
        EXPECT_EQ(w.comment_text(), sent[i].name);
        EXPECT_EQ(w.id_text(), sent[i].id);
    }
}

}  // namespace
}  // namespace zk
