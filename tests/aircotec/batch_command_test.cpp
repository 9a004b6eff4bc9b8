// The built program in headless batch mode against the emulated Aircotec
// instruments, and a saved .tnc file opened from the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/ui/scripted_ui.h"
#include "formats/kml/kml_read.h"
#include "sim/aircotec/aircotec_instrument.h"
#include "sim/emulator.h"
#include "sim/igc_fixes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// The built program lives under the build directory; SetUp skips every test when it is absent.
const fs::path kProgram = fs::path(ZK_BINARY_DIR) / "shell" / "zentrak";

// Reads the fixes of one of the shared sample flights.
std::vector<sim::IgcFix> flight(const std::string& name) {
    return sim::igc_fixes(sim::read_whole_file(std::string(ZK_SHARED_DIR) + "/flights/" + name));
}

class AircotecBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
        // mkdtemp replaces the Xs with a unique name and creates the directory. The "out"
        // subdirectory collects what the program saves.
        char templ[] = "/tmp/zk-aircotec-batch-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "out");
    }
    void TearDown() override {
        // The emulator is dropped first, because its link path lies inside the directory that is
        // removed next.
        emulator.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }

    void start(sim::AircotecConfig config) {
        // The previous emulator is released before the new one is built on the same link path.
        emulator.reset();
        emulator = std::make_unique<sim::Emulator>(std::make_unique<sim::AircotecInstrument>(std::move(config)),
                                                   (dir / "link").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }

    int run(const std::string& arguments) {
        // XDG_CONFIG_HOME points the program's settings into the temporary directory, and the
        // offscreen platform lets it run without a display. /EXIT and /WIN=0 are added after the
        // test's own arguments. All output goes to run.log for the failure messages.
        const std::string command = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' QT_QPA_PLATFORM=offscreen '" +
                                    kProgram.string() + "' " + arguments + " /EXIT /WIN=0 > '" +
                                    (dir / "run.log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // Returns the exit code, or -1 when the program did not exit normally, for example when a
        // signal killed it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log() const { return sim::read_whole_file((dir / "run.log").string()); }

    std::vector<fs::path> saved_files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir / "out")) files.push_back(entry.path());
        return files;
    }

    fs::path dir;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(AircotecBatchTest, MxpFlightSavedAsIgcAndLogFileAsKml) {
    sim::AircotecConfig config;
    config.mode = sim::AircotecMode::Mxp;
    config.format = 2;
    config.fixes = flight("lunch-break.igc");
    // The kept fixes come from the same encoder the emulator uses, so they are exactly what the
    // instrument sends.
    const std::vector<sim::IgcFix> kept = sim::mxp_transfer(config).kept;
    start(config);
    ASSERT_EQ(run("/GPS=XCT_MXP '/COM=" + emulator->link_path() + "' '/IGC_LOG=" + (dir / "out").string() + "/'"), 0)
        << log();
    std::vector<fs::path> files = saved_files();
    ASSERT_EQ(files.size(), 1U) << log();
    const std::vector<sim::IgcFix> saved = sim::igc_fixes(sim::read_whole_file(files[0].string()));
    ASSERT_EQ(saved.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(saved[i].time, kept[i].time);
        EXPECT_NEAR(saved[i].latitude, kept[i].latitude / 0.4, 1);  // 1/24000 degree in thousandths of a minute
        EXPECT_NEAR(saved[i].longitude, kept[i].longitude / 0.4, 1);
        EXPECT_EQ(saved[i].gps_altitude, kept[i].gps_altitude);
        EXPECT_EQ(saved[i].pressure_altitude, kept[i].pressure_altitude);
        if (HasFailure()) break;
    }
    // The IGC file is removed so the directory holds only the KML file written by the second run.
    fs::remove(files[0]);

    sim::AircotecConfig log_file;
    log_file.mode = sim::AircotecMode::LogFile;
    log_file.format = 1;
    log_file.fixes = flight("marcourt.igc");
    // The second half puts the Top Navigator log file through /KML_LOG and compares the track that
    // reads back.
    const std::vector<sim::IgcFix> kept_log = sim::topnav_log_file(log_file).kept;
    start(log_file);
    const fs::path kml = dir / "out" / "flight.kml";
    ASSERT_EQ(run("/GPS=TOPNAV '/COM=" + emulator->link_path() + "' '/KML_LOG=" + kml.string() + "'"), 0) << log();
    ScriptedUi ui;
    App app(ui);
    KmlTrackRead read;
    ASSERT_GT(read_kml_track(app, sim::read_whole_file(kml.string()), true, read), 0) << log();
    ASSERT_EQ(read.points.size(), kept_log.size());
    for (std::size_t i = 0; i < kept_log.size(); ++i) {
        EXPECT_EQ(read.points[i].time, kept_log[i].time);
        // The altitude read from the KML is ten times the fix's metres.
        EXPECT_EQ(read.points[i].gps_altitude, kept_log[i].gps_altitude * 10);
    }
}

TEST_F(AircotecBatchTest, BadChecksumExitsWithOneAndSavesNothing) {
    sim::AircotecConfig config;
    config.mode = sim::AircotecMode::Mxp;
    config.fixes = flight("marcourt.igc");
    config.bad_checksum_line = 7;
    start(config);
    EXPECT_EQ(run("/GPS=XCT_MXP '/COM=" + emulator->link_path() + "' '/IGC_LOG=" + (dir / "out").string() + "/'"), 1)
        << log();
    EXPECT_TRUE(saved_files().empty());
    EXPECT_NE(log().find("Decode track log sentence: E202 Bad checksum"), std::string::npos) << log();
}

TEST_F(AircotecBatchTest, SavedTncFileOpensFromTheCommandLine) {
    sim::AircotecConfig config;
    config.mode = sim::AircotecMode::LogFile;
    config.format = 2;
    config.fixes = flight("d3p.igc");
    const sim::AircotecTransfer transfer = sim::topnav_log_file(config);
    const fs::path file = dir / "flight.tnc";
    {
        std::ofstream out(file, std::ios::binary);
        // The .tnc file is the sent lines joined byte for byte, written in binary so the line
        // endings stay as they are.
        for (const std::string& line : transfer.lines) out << line;
    }
    EXPECT_EQ(run("'/LOGFILE=" + file.string() + "'"), 0) << log();
    // The program's log must report the kept number of positions, with the signature ignored.
    EXPECT_NE(log().find(std::to_string(transfer.kept.size()) + " positions read (Signature ignored)"),
              std::string::npos)
        << log();
}

}  // namespace
}  // namespace zk
