// Whole batch jobs of the built program: downloads from the emulated Flytec
// instrument saved as logbook KML and checked back, the relayed flight list,
// the conversion the parser runs itself, and opening a track log file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/emulator.h"
#include "sim/flytec/flytec_instrument.h"
#include "formats/waypoints/waypoint_writers.h"
#include "tests/batch/program_runner.h"
#include "tests/batch/relay_listener.h"
#include "tests/batch/temp_folder.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using testing::kProgram;
using testing::ProgramRun;
using testing::read_file;
using testing::RelayListener;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

// Reads a sample flight from the shared test-data folder fixed at build time by ZK_SHARED_DIR.
std::string shared_flight(const char* name) {
    return read_file(std::string(ZK_SHARED_DIR) + "/flights/" + name);
}

class BatchJob : public ::testing::Test {
protected:
    // Every test starts the built program as its own process, so the whole suite is skipped when
    // it is not built.
    void SetUp() override {
        if (!fs::exists(kProgram)) {
            GTEST_SKIP() << kProgram << " is not built (shell disabled)";
        }
    }
    // The instrument keeps what it was sent, so an upload can be read back.
    void start_instrument(const std::vector<const char*>& flights) {
        // The emulated instrument reports a fixed product and version and holds the given flights.
        // The Emulator serves it on a link under the work folder, and the program reaches it
        // through /COM=.
        sim::FlytecConfig config;
        config.product = "COMPEO+";
        config.version = "2.30";
        for (const char* name : flights) config.flights.push_back(sim::make_flytec_flight(shared_flight(name)));
        auto flytec = std::make_unique<sim::FlytecInstrument>(std::move(config));
        // The pointer is taken before the unique_ptr is moved, so stored waypoints can be read
        // later. It is only valid while instrument lives.
        flytec_ = flytec.get();
        instrument = std::make_unique<sim::Emulator>(std::move(flytec), work.path("link"));
        ASSERT_EQ(instrument->start(), 0) << instrument->error();
    }
    // Keeps the program's settings in this test's own config folder and returns its exit code and
    // captured output.
    ProgramRun run(const std::vector<std::string>& args) { return run_program(args, config.path()); }

    TempFolder config;
    TempFolder work;
    std::unique_ptr<sim::Emulator> instrument;
    sim::FlytecInstrument* flytec_ = nullptr;  // owned by instrument
};

TEST_F(BatchJob, DownloadedLogbookIsNamedByTheFlightDateAndItsSignatureChecks) {
    start_instrument({"MurphyJ-2022-03-26.igc"});
    // $date becomes the flight's date, so this flight is saved as 20220326.kml.
    const ProgramRun download = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(), "/TRACK=0",
                                     "/KML_LOG=" + work.path("$date.kml"), "/EXIT", "/WIN=0"});
    ASSERT_EQ(download.exit_code, 0) << download.out << download.err;
    const std::string logbook = work.path("20220326.kml");
    ASSERT_TRUE(fs::exists(logbook)) << download.out << download.err;
    EXPECT_NE(download.out.find("positions written"), std::string::npos) << download.out;

    // The check job answers 1 for a verified hash, 0 otherwise.
    EXPECT_EQ(run({"/WIN=0", "/CHKKML=" + logbook}).exit_code, 1);
    std::string text = read_file(logbook);
    const std::size_t coordinates = text.rfind("<coordinates>");  // the track's, last in the folder
    ASSERT_NE(coordinates, std::string::npos);
    // Starts 20 characters past the tag start, inside the coordinate numbers, and finds a nonzero
    // digit there.
    const std::size_t digit = text.find_first_of("123456789", coordinates + 20);
    // Changes that digit by one (9 becomes 8), so the file stays well-formed but no longer matches
    // its signature.
    text[digit] = text[digit] == '9' ? '8' : static_cast<char>(text[digit] + 1);
    write_file(work.path("tampered.kml"), text);
    EXPECT_EQ(run({"/WIN=0", "/CHKKML=" + work.path("tampered.kml")}).exit_code, 0);

    // Without OVERWRITE a hidden run keeps the existing file, says so, and does
    // not report success: nothing was written.
    const std::string before = read_file(logbook);
    // Restarts the instrument for a second download over a fresh link.
    instrument.reset();
    start_instrument({"MurphyJ-2022-03-26.igc"});
    const ProgramRun again = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(), "/TRACK=0",
                                  "/KML_LOG=" + work.path("$date.kml"), "/EXIT", "/WIN=0"});
    // Exit code 1 because nothing was written. The message and the unchanged file show the
    // existing logbook was kept.
    EXPECT_EQ(again.exit_code, 1) << again.err;
    EXPECT_NE(again.err.find("File creation: File already exists, not replaced without /OVERWRITE"), std::string::npos)
        << again.err;
    EXPECT_EQ(read_file(logbook), before);
}

// A hidden download whose track splits into several flights keeps them all
// (nobody can choose) and says so; before, it saved nothing and exited 0.
TEST_F(BatchJob, HiddenDownloadOfASplitTrackKeepsEveryPart) {
    start_instrument({"discontinuity.igc"});
    const ProgramRun r = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(), "/TRACK=0",
                              "/KML_LOG=" + work.path("split.kml"), "/EXIT", "/WIN=0"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("parts -> all kept"), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(work.path("split.kml"))) << r.err;
    const std::string igc = shared_flight("discontinuity.igc");  // a 37-minute hole
    int fixes = 0;
    // Counts the IGC fix records, the lines beginning with B. Every one must be in the "positions
    // written" count, so no part of the split track was dropped.
    for (std::size_t at = igc.find("\nB"); at != std::string::npos; at = igc.find("\nB", at + 1)) ++fixes;
    EXPECT_NE(r.out.find(std::to_string(fixes) + " positions written"), std::string::npos) << r.out;
}

// Waypoint files as other programs write them (mixed-case names, longer than
// six characters, a SeeYou line without a code) go up headless, every one.
TEST_F(BatchJob, OrdinaryWaypointFilesUploadHeadless) {
    // Each file holds two waypoints in a common format whose names must be changed for the
    // instrument. Every upload must store both and report the changed IDs.
    const struct {
        const char* name;
        const char* text;
        std::size_t count;
    } files[] = {
        {"seeyou.cup",
         "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n"
         "\"Monte Cucco\",\"Cucco.1\",IT,4321.500N,01244.000E,1350.0m,1,,,,\"Take-off \"north\" side\"\r\n"
         "\"Sigillo landing\",,IT,4320.100N,01241.900E,500.0m,3,,,,\"big field, 5\" grass\"\r\n",
         2},
        {"ozi.wpt",
         "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n"
         "1,Launch,  43.358333,  12.733333,,  0, 1, 3, 0, 65535,Cucco launch, 0, 0, 0,  4429, 6, 0,17\r\n"
         "2,Landing field,  43.335000,  12.698333,,  0, 1, 3, 0, 65535,Sigillo, 0, 0, 0,  1640, 6, 0,17\r\n",
         2},
        {"geo.wpt",
         "$FormatGEO\r\nCuccoLaunch N 43 21 30.00    E 012 44 00.00  1350  Launch\r\n"
         "Sigillo   N 43 20 06.00    E 012 41 54.00   500  Landing\r\n",
         2},
        {"utm.wpt",
         "$FormatUTM\r\nLaunch01 33T   0316000   4803000   1350  Launch\r\n"
         "Landing02 33T   0313000   4800500    500  Landing\r\n",
         2},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        write_file(work.path(f.name), f.text);
        // A fresh instrument for each file, so the waypoint count reflects only that upload.
        start_instrument({"MurphyJ-2022-03-26.igc"});
        const ProgramRun r = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(), "/WR_WPT=" + work.path(f.name),
                                  "/EXIT", "/WIN=0"});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(flytec_->waypoints().size(), f.count) << r.out << r.err;
        EXPECT_NE(r.err.find("waypoint ID(s) changed"), std::string::npos) << r.err;
        instrument.reset();
    }
}

// A target folder ending in "/" gets a name built from the flight date and a running number. The
// second run finds 01 taken and writes 02.
TEST_F(BatchJob, IgcIntoAFolderTwiceTakesTheNextFlightNumber) {
    fs::create_directory(work.path("igc"));
    for (int run_number = 1; run_number <= 2; ++run_number) {
        SCOPED_TRACE(run_number);
        start_instrument({"MurphyJ-2022-03-26.igc"});
        const ProgramRun r = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(), "/TRACK=0",
                                  "/IGC_LOG=" + work.path("igc") + "/", "/EXIT", "/WIN=0"});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        instrument.reset();
    }
    EXPECT_TRUE(fs::exists(work.path("igc/2022-03-26-xxx-000-01.igc")));
    EXPECT_TRUE(fs::exists(work.path("igc/2022-03-26-xxx-000-02.igc")));
}

// Every relayed message carries the session number as its word. The flight list must arrive
// between the start and completion messages.
TEST_F(BatchJob, FlightListIsRelayedBetweenStartAndCompletion) {
    start_instrument({"MurphyJ-2022-03-26.igc", "lunch-break.igc"});
    RelayListener caller;
    ASSERT_TRUE(caller.bound());
    const ProgramRun r = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(), "/FLIGHTLIST", "/EXIT",
                              "/WIN=0", "/NOTIFY=" + caller.path(), "/SESSION=7"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> texts;
    // Collects messages until receive times out with nothing more.
    while (auto message = caller.receive(200)) {
        EXPECT_EQ(message->word, 7U);
        texts.push_back(message->text);
    }
    ASSERT_GE(texts.size(), 3U);
    EXPECT_EQ(texts.front(), "Transfer started");
    EXPECT_EQ(texts.back(), "Transfer completed");
    // The list is the message just before "Transfer completed", and it starts with
    // "Flightlist:\n". The flight date appears as yy.mm.dd.
    const std::string& list = texts[texts.size() - 2];
    EXPECT_EQ(list.rfind("Flightlist:\n", 0), 0U) << list;
    EXPECT_NE(list.find("22.03.26,"), std::string::npos) << list;
}

TEST_F(BatchJob, WaypointsGoUpWithTheirIdsAndComeBackIntoAFile) {
    Waypoint launch;
    launch.latitude = 549755813;   // about 46.08 degrees
    launch.longitude = 85899345;   // about 7.2 degrees
    launch.altitude = 1650;
    launch.set_id("LAUNCH");
    launch.set_comment("Hill top");
    // Writes the upload file with the same waypoint writer the program uses, giving one waypoint.
    write_file(work.path("up.wpt"), format_ozi_waypoints(std::span<const Waypoint>(&launch, 1)));
    start_instrument({"MurphyJ-2022-03-26.igc"});
    RelayListener caller;
    // With /COMPID the upload adds a second waypoint carrying the competition id, so two records
    // are stored.
    const ProgramRun upload = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(), "/WR_WPT2=" + work.path("up.wpt"),
                                   "/COMPID=123", "/EXIT", "/WIN=0", "/NOTIFY=" + caller.path()});
    ASSERT_EQ(upload.exit_code, 0) << upload.out << upload.err;
    const std::vector<sim::FlytecWaypointRecord> stored = flytec_->waypoints();
    ASSERT_EQ(stored.size(), 2U);
    EXPECT_EQ(stored[0].name, "LAUNCH Hill top");  // ID+name
    EXPECT_EQ(stored[1].name, "COMPID 123");  // the ID waypoint keeps its own comment
    std::vector<std::string> texts;
    while (auto message = caller.receive(200)) texts.push_back(message->text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Transfer started");
    EXPECT_EQ(texts.back(), "Transfer completed");

    // Reads the waypoints back from the same running instrument into a new file.
    const ProgramRun download = run({"/GPS=IQCOMPEO", "/COM=" + instrument->link_path(),
                                     "/RD_WPT=" + work.path("down.wpt"), "/EXIT", "/WIN=0"});
    ASSERT_EQ(download.exit_code, 0) << download.out << download.err;
    const std::string file = read_file(work.path("down.wpt"));
    EXPECT_NE(file.find("LAUNCH"), std::string::npos) << file;
    EXPECT_NE(download.out.find("2 waypoints written"), std::string::npos) << download.out;
}

TEST_F(BatchJob, IgcToKmlConversionRunsWithoutAWindowAndRespectsOverwrite) {
    write_file(work.path("flight.igc"), shared_flight("marcourt.igc"));
    const std::string base = work.path("flight");
    const ProgramRun first = run({"/IGC2KML=" + base});  // no /WIN=0: the parser runs it before any window
    EXPECT_EQ(first.exit_code, 0) << first.err;
    ASSERT_TRUE(fs::exists(base + ".kml"));
    EXPECT_NE(read_file(base + ".kml").find("<Document>"), std::string::npos);

    const ProgramRun second = run({"/IGC2KML=" + base});
    // Exit code 1 when the output exists and /OVERWRITE is missing; with /OVERWRITE the run
    // succeeds.
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("File already exists"), std::string::npos) << second.err;
    EXPECT_EQ(run({"/IGC2KML=" + base, "/OVERWRITE"}).exit_code, 0);

    // The argument is a base name: .igc is read and .kml written. A missing input gives exit code
    // 2.
    const ProgramRun missing = run({"/IGC2KML=" + work.path("absent")});
    EXPECT_EQ(missing.exit_code, 2);  // an unreadable input
}

TEST_F(BatchJob, TrackLogFileOpensHeadless) {
    write_file(work.path("day one.igc"), shared_flight("marcourt.igc"));
    // The blank in the name is kept because the arguments are quoted when joined into one line.
    const ProgramRun opened = run({"/WIN=0", "/LOGFILE=" + work.path("day one.igc")});
    EXPECT_EQ(opened.exit_code, 0) << opened.err;
    // Opening reads the positions and reports that the signature was not checked.
    EXPECT_NE(opened.out.find("positions read (Signature ignored)"), std::string::npos) << opened.out;

    const struct {
        const char* name;
        const char* message;
    } refusals[] = {
        {"flight.txt", "Parsing command line: Unsupported track log file extension"},
        {"flight", "Parsing command line: Missing track log file extension"},
        {"flight.IGC", "Parsing command line: Unsupported track log file extension"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run({"/WIN=0", "/LOGFILE=" + work.path(c.name)});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace zk
