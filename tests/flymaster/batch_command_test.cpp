// The built program in headless batch mode against the emulated Flymaster:
// zentrak /GPS=FLYMASTER /COM=<link> ... /EXIT /WIN=0
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/geodesy/units.h"
#include "core/ui/scripted_ui.h"
#include "formats/kml/kml_read.h"
#include "sim/emulator.h"
#include "sim/flymaster/flymaster_instrument.h"
#include "sim/igc_fixes.h"
#include "tests/batch/relay_listener.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// ZK_BINARY_DIR comes from the build; tests skip when this binary is absent.
const fs::path kProgram = fs::path(ZK_BINARY_DIR) / "shell" / "zentrak";

// Parses an IGC file from ZK_SHARED_DIR/flights into fixes, used both to load the emulated
// instrument and as expected output.
std::vector<sim::IgcFix> flight(const std::string& name) {
    return sim::igc_fixes(sim::read_whole_file(std::string(ZK_SHARED_DIR) + "/flights/" + name));
}

// Each test gets its own temporary directory holding the emulator link, the program's config, its
// log and an out directory for saved files.
class FlymasterBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
        char templ[] = "/tmp/zk-flymaster-batch-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "out");
    }
    void TearDown() override {
        // The emulator goes first so it stops serving the link inside dir before the directory is
        // removed.
        emulator.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }

    // instrument points into the object the emulator owns, so it is usable only until the next
    // reset or start.
    void start(sim::FlymasterConfig config) {
        auto made = std::make_unique<sim::FlymasterInstrument>(std::move(config));
        instrument = made.get();
        emulator = std::make_unique<sim::Emulator>(std::move(made), (dir / "link").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }

    // Runs the program through the shell with its config under dir, Qt offscreen, the emulator's
    // link as COM port and /EXIT /WIN=0 appended; stdout and stderr go to run.log. Paths are
    // single-quoted for the shell. Returns the exit code, or -1 if the program did not exit
    // normally.
    int run(const std::string& arguments) {
        const std::string command = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' QT_QPA_PLATFORM=offscreen '" +
                                    kProgram.string() + "' /GPS=FLYMASTER '/COM=" + emulator->link_path() + "' " +
                                    arguments + " /EXIT /WIN=0 > '" + (dir / "run.log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log() const { return sim::read_whole_file((dir / "run.log").string()); }

    // Directory order is unspecified, so callers rely only on the count or on a single file.
    std::vector<fs::path> saved_files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir / "out")) files.push_back(entry.path());
        return files;
    }

    fs::path dir;
    sim::FlymasterInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

// With two flights on the instrument, /TRACK=1 must fetch the second, so track numbers count from
// 0. The second run saves the same flight as KML.
TEST_F(FlymasterBatchTest, SavedIgcAndKmlHoldTheEncodedFlight) {
    const std::vector<sim::IgcFix> fixes = flight("lunch-break.igc");
    sim::FlymasterConfig config;
    config.flights = {flight("d3p.igc"), fixes};
    start(std::move(config));

    // /IGC_LOG names a directory with a trailing slash, and exactly one file is expected in it.
    ASSERT_EQ(run("'/IGC_LOG=" + (dir / "out").string() + "/' /TRACK=1"), 0) << log();
    std::vector<fs::path> files = saved_files();
    ASSERT_EQ(files.size(), 1U) << log();
    const std::vector<sim::IgcFix> saved = sim::igc_fixes(sim::read_whole_file(files[0].string()));
    ASSERT_EQ(saved.size(), fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(saved[i].time, fixes[i].time);
        EXPECT_EQ(saved[i].latitude, fixes[i].latitude);
        EXPECT_EQ(saved[i].longitude, fixes[i].longitude);
        EXPECT_EQ(saved[i].gps_altitude, fixes[i].gps_altitude);
        // The pressure travels in tenths of a hectopascal: about a metre.
        EXPECT_NEAR(saved[i].pressure_altitude, fixes[i].pressure_altitude, 2);
        // Stops at the first bad fix so a broken decode does not print one failure per fix.
        if (HasFailure()) break;
    }
    fs::remove(files[0]);

    // A fresh emulator holds only the one flight, so /TRACK=0 selects it.
    emulator.reset();
    config = sim::FlymasterConfig{};
    config.flights = {fixes};
    start(std::move(config));
    const fs::path kml = dir / "out" / "flight.kml";
    ASSERT_EQ(run("'/KML_LOG=" + kml.string() + "' /TRACK=0"), 0) << log();
    ScriptedUi ui;
    App app(ui);
    KmlTrackRead read;
    ASSERT_GT(read_kml_track(app, sim::read_whole_file(kml.string()), true, read), 0);
    ASSERT_EQ(read.points.size(), fixes.size());
    // Every 97th point is checked; the IGC fixes hold milliminutes, so dividing by 60000 gives
    // degrees.
    for (std::size_t i = 0; i < fixes.size(); i += 97) {
        EXPECT_EQ(read.points[i].time, fixes[i].time);
        EXPECT_NEAR(semicircles_to_degrees(read.points[i].latitude), fixes[i].latitude / 60000.0, 1e-5);
        EXPECT_NEAR(semicircles_to_degrees(read.points[i].longitude), fixes[i].longitude / 60000.0, 1e-5);
    }
}

// The program gets the listener path through /NOTIFY. Messages are read until receive waits 500
// with nothing, keeping the last one that starts with Flightlist:. Each listed line carries a
// date, a start time and a duration.
TEST_F(FlymasterBatchTest, FlightListIsRelayedToTheCaller) {
    testing::RelayListener caller;
    ASSERT_TRUE(caller.bound());
    sim::FlymasterConfig config;
    config.flights = {flight("marcourt.igc"), flight("d3p.igc")};
    start(std::move(config));
    ASSERT_EQ(run("/FLIGHTLIST '/NOTIFY=" + caller.path() + "'"), 0) << log();
    std::string list;
    while (auto message = caller.receive(500)) {
        if (message->text.rfind("Flightlist:", 0) == 0) list = message->text;
    }
    EXPECT_EQ(list, "Flightlist:\n2021.03.06,10:34:11,0:03:40\n2019.06.15,13:53:15,3:31:10\n") << log();
}

// With this configured product, the identifiers go out as a PFMIDS request with the /COMPID value,
// the /CIVLID value and the name, and it must be the last request the instrument saw. The default
// product makes the same command exit with 1.
TEST_F(FlymasterBatchTest, UserNameGoesToTheB1NavAsIdentifiers) {
    sim::FlymasterConfig config;
    config.product = "B1NAV";
    start(std::move(config));
    ASSERT_EQ(run("/USERNAME=Jane /COMPID=42 /CIVLID=12345"), 0) << log();
    const std::vector<std::string> requests = instrument->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "PFMIDS,42,12345,Jane");

    emulator.reset();
    start(sim::FlymasterConfig{});
    EXPECT_EQ(run("/USERNAME=Jane"), 1) << log();
    EXPECT_NE(log().find("Command available for B1 NAV only"), std::string::npos) << log();
}

// Each fault is injected on a fresh emulator; bad_checksum_block and hang_up_after_bytes use -1
// for none. Every case must exit with 1, save no file and log its error text.
TEST_F(FlymasterBatchTest, FaultsExitWithOneAndSaveNothing) {
    struct Case {
        const char* what;
        int bad_block;
        long hang_up_after;
        bool no_key;
        const char* message;
    };
    const Case cases[] = {
        {"bad checksum", 2, -1, false, "Read GPS track log: E205 Bad checksum in data block"},
        {"hang-up", -1, 900, false, "Read GPS track log: E204 COM port read error"},
        {"no key block", -1, -1, true, "Read GPS track log: E205 Missing key track position block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::FlymasterConfig config;
        config.flights = {flight("marcourt.igc")};
        config.bad_checksum_block = c.bad_block;
        config.hang_up_after_bytes = c.hang_up_after;
        config.no_key_block = c.no_key;
        start(std::move(config));
        EXPECT_EQ(run("'/IGC_LOG=" + (dir / "out").string() + "/' /TRACK=0"), 1) << log();
        EXPECT_TRUE(saved_files().empty());
        EXPECT_NE(log().find(c.message), std::string::npos) << log();
        // Reset so the next case starts a new emulator on the same link path.
        emulator.reset();
    }
}

}  // namespace
}  // namespace zk
