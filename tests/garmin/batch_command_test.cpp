// The built program in headless batch mode against the emulated receiver:
// zentrak /GPS=GARMIN /COM=<link> /MPS_LOG=... /EXIT /WIN=0 and friends.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/geodesy/units.h"
#include "core/model/system_time.h"
#include "formats/tracks/mps_file.h"
#include "formats/waypoints/waypoint_writers.h"
#include "sim/emulator.h"
#include "sim/garmin/garmin_instrument.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Runs the built zentrak program as a separate process in headless batch mode, against a
// GarminInstrument behind an Emulator link. Each test checks the exit code, the files written, the
// log and what the receiver stored. run builds one shell command from the link path, the job
// switches and /EXIT /WIN=0, sends stdout and stderr to run.log and returns the exit status. Each
// loop iteration resets the emulator, so the next start brings up a fresh receiver at the same
// link path. Tests are skipped when the program has not been built.
const fs::path kProgram = fs::path(ZK_BINARY_DIR) / "shell" / "zentrak";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Waypoint waypoint(const char* id, double lat, double lon, int altitude, const char* comment) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(comment);
    w.latitude = radians_to_semicircles(lat * kDegreesToRadians);
    w.longitude = radians_to_semicircles(lon * kDegreesToRadians);
    w.altitude = altitude;
    return w;
}

class GarminBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns before dir is set, which is why TearDown checks dir before removing
        // it.
        if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
        char templ[] = "/tmp/zk-garmin-batch-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        // Output files go to the out subdirectory.
        fs::create_directory(dir / "out");
    }
    void TearDown() override {
        emulator.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }

    void start(sim::GarminConfig config) {
        auto made = std::make_unique<sim::GarminInstrument>(std::move(config));
        // The raw pointer serves for inspecting stored waypoints and is valid until the emulator
        // is reset.
        instrument = made.get();
        emulator = std::make_unique<sim::Emulator>(std::move(made), (dir / "link").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }

    int run(const std::string& job) {
        // XDG_CONFIG_HOME keeps the program's settings inside the temporary directory, and
        // QT_QPA_PLATFORM=offscreen lets Qt start without a display. Paths are single-quoted for
        // the shell.
        const std::string command = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' QT_QPA_PLATFORM=offscreen '" +
                                    kProgram.string() + "' /GPS=GARMIN '/COM=" + emulator->link_path() + "' " + job +
                                    " /EXIT /WIN=0 > '" + (dir / "run.log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // The exit code is returned only after a normal exit; termination by a signal gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log() const { return read_file(dir / "run.log"); }

    fs::path dir;
    sim::GarminInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(GarminBatchTest, SavedTrackEqualsTheReceiversPoints) {
    const std::vector<TrackPoint> flight =
        sim::track_from_igc(read_file(fs::path(ZK_SHARED_DIR) / "flights" / "MurphyJ-2022-03-26.igc"));
    // Each track protocol writes its own MPS file, which is parsed back and compared point by
    // point.
    for (const uint16_t protocol : {300, 301, 302}) {
        SCOPED_TRACE(protocol);
        sim::GarminConfig config;
        config.track_protocol = protocol;
        config.track = flight;
        start(config);
        const fs::path mps = dir / "out" / ("track" + std::to_string(protocol) + ".mps");
        ASSERT_EQ(run("'/MPS_LOG=" + mps.string() + "'"), 0) << log();
        MpsContent content;
        std::string error;
        ASSERT_EQ(parse_mps(read_file(mps), content, error), 0) << error;
        ASSERT_EQ(content.points.size(), flight.size());
        for (std::size_t i = 0; i < flight.size(); ++i) {
            const TrackPoint& got = content.points[i];
            ASSERT_EQ(got.time, flight[i].time) << i;
            ASSERT_EQ(got.latitude, flight[i].latitude) << i;
            ASSERT_EQ(got.longitude, flight[i].longitude) << i;
            // Protocol 300 carries no altitude, so its points come back with 0.
            ASSERT_EQ(got.gps_altitude, protocol == 300 ? 0 : flight[i].gps_altitude) << i;
        }
        emulator.reset();
    }
}

TEST_F(GarminBatchTest, OtherTrackFilesAreWritten) {
    sim::GarminConfig config;
    config.track = sim::track_from_igc(read_file(fs::path(ZK_SHARED_DIR) / "flights" / "marcourt.igc"));
    start(config);
    ASSERT_EQ(run("'/RD_LOG=" + (dir / "out" / "t.plt").string() + "'"), 0) << log();
    // The .plt file is recognised by the OziExplorer text it contains, and the KML by its Document
    // element.
    EXPECT_NE(read_file(dir / "out" / "t.plt").find("OziExplorer"), std::string::npos);
    // The same emulator serves both runs.
    ASSERT_EQ(run("'/KML_LOG=" + (dir / "out" / "t.kml").string() + "'"), 0) << log();
    EXPECT_NE(read_file(dir / "out" / "t.kml").find("<Document>"), std::string::npos);
}

TEST_F(GarminBatchTest, WaypointsBothWays) {
    const std::vector<Waypoint> sent = {waypoint("LAUNCH", 46.5, 7.25, 1850, "TAKE OFF"),
                                        waypoint("LZ1", -33.9, -70.1, 420, "FIELD"),
                                        waypoint("TP3", 10.5, 100.25, 0, "TURN")};
    for (const uint16_t type : {100, 103, 109, 110}) {
        SCOPED_TRACE(type);
        sim::GarminConfig config;
        config.waypoint_type = type;
        config.waypoints = sent;
        start(config);
        const fs::path out = dir / "out" / ("w" + std::to_string(type) + ".wpt");
        // RD_WPT reads the receiver's waypoints into a file, and every sent id must appear in it.
        ASSERT_EQ(run("'/RD_WPT=" + out.string() + "'"), 0) << log();
        const std::string text = read_file(out);
        for (const Waypoint& w : sent) EXPECT_NE(text.find(std::string(w.id_text())), std::string::npos);

        const fs::path in = dir / ("in" + std::to_string(type) + ".wpt");
        // The upload file is written in OziExplorer format by format_ozi_waypoints and then sent
        // with WR_WPT.
        std::ofstream(in, std::ios::binary) << format_ozi_waypoints(sent);
        ASSERT_EQ(run("'/WR_WPT=" + in.string() + "'"), 0) << log();
        const std::vector<sim::GarminStoredWaypoint> stored = instrument->stored_waypoints();
        ASSERT_EQ(stored.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(stored[i].ident, sent[i].id_text());
            // Positions pass through the file's decimal degrees: within a few semicircles.
            EXPECT_NEAR(stored[i].latitude, sent[i].latitude, 200);
            EXPECT_NEAR(stored[i].longitude, sent[i].longitude, 200);
        }
        emulator.reset();
    }
}

TEST_F(GarminBatchTest, FaultsGiveExitCodeOneAndNoFile) {
    sim::GarminConfig config;
    config.track = sim::track_from_igc(read_file(fs::path(ZK_SHARED_DIR) / "flights" / "marcourt.igc"));
    // The receiver hangs up after 2000 bytes, part way through the track.
    config.hang_up_after_bytes = 2000;
    start(config);
    const fs::path mps = dir / "out" / "never.mps";
    // A failed transfer exits with 1 and leaves no output file behind.
    EXPECT_EQ(run("'/MPS_LOG=" + mps.string() + "'"), 1) << log();
    EXPECT_FALSE(fs::exists(mps));
    EXPECT_NE(log().find("E205 COM port error while waiting for log data packet"), std::string::npos) << log();
}

TEST_F(GarminBatchTest, UsbWithoutReceiverSaysSo) {
    start(sim::GarminConfig{});
    const fs::path mps = dir / "out" / "usb.mps";
    // /TIMEOUT=2 shortens the wait. Either message is accepted, since which one appears depends on
    // whether the system offers USB access.
    EXPECT_EQ(run("/USB /TIMEOUT=2 '/MPS_LOG=" + mps.string() + "'"), 1) << log();
    EXPECT_FALSE(fs::exists(mps));
    const std::string text = log();
    EXPECT_TRUE(text.find("No Garmin USB receiver connected") != std::string::npos ||
                text.find("No USB access on this system") != std::string::npos)
        << text;
}

}  // namespace
}  // namespace zk
