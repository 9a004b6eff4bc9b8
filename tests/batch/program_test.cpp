// The built program run as a child process, headless, the way a calling
// program runs it: exit code, output and the relayed texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/batch/program_runner.h"
#include "tests/batch/relay_listener.h"
#include "tests/batch/temp_folder.h"

namespace zk {
namespace {

using testing::RelayListener;
using testing::kProgram;
using testing::ProgramRun;
using testing::run_program;
using testing::TempFolder;

// Each test gets a fresh configuration folder and a fresh output folder, both removed afterwards.
// A missing program binary skips the test instead of failing it.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kProgram)) {
            GTEST_SKIP() << kProgram << " is not built (shell disabled)";
        }
    }
    // The defaults apply: a 60 second deadline and an unusable Qt platform.
    ProgramRun run(const std::vector<std::string>& args) { return run_program(args, config.path()); }
    // A "zentrak" folder under the configuration home is taken as the sign that settings were
    // saved.
    bool settings_written() const { return std::filesystem::exists(config.path("zentrak")); }

    TempFolder config;
    TempFolder output;
};

TEST_F(Program, HelpListsTheKeywords) {
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* keyword : {"/KML_LOG", "/IGC_LOG", "/GPS=", "/COM=", "/NOTIFY=", "/TRACK=", "/WIN="}) {
        EXPECT_NE(r.out.find(keyword), std::string::npos) << keyword;
    }
}

// A refused command line exits with 2, writes exactly one line to standard error and saves no
// settings.
TEST_F(Program, BadCommandLineFailsWithOneLine) {
    const ProgramRun r = run({"/WIN=0", "/GPS=XYZ", "/IGC_LOG=x.igc"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "Parsing command line: Bad GPS type\n");
    EXPECT_FALSE(settings_written());
}

// A file transfer that cannot open its input exits with 1 and names the system's reason.
TEST_F(Program, CtrUploadOfAMissingFileSaysWhy) {
    const ProgramRun r = run({"/WIN=0", "/GPS=IQCOMPEO", "/WR_CTR=" + output.path("no-airspace.txt"), "/EXIT"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Error opening CTR file: No such file or directory"), std::string::npos) << r.err;
}

// A refused command line or an input that cannot be read is 2, never the 1 of
// a verified logbook or of a failed transfer.
struct RefusalCase {
    std::vector<std::string> args;
    // This is matched as a substring; an empty text is found in any output, so that case checks
    // only the exit code.
    const char* said;  // on standard error
};

TEST_F(Program, RefusedCommandLinesAndUnreadableInputsExitWithTwo) {
    // This names a file in the output folder that is never created.
    const std::string missing = output.path("missing");
    const std::vector<RefusalCase> cases{
        {{"/CHKKML=" + missing + ".kml", "/WIN=0"}, "Error opening file"},
        {{"/CHKKML=" + missing + ".kml", "/BOGUS"}, "Unrecognized command"},
        {{"/IGC2KML=" + missing}, ""},
        {{"/WIN=0", "/LOGFILE=" + missing + ".txt"}, "Unsupported track log file extension"},
        {{"/WIN=0", "/LOGFILE=" + missing + ".igc"}, "Error opening file"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"/WIN=0", "--bogus"}, "unknown option --bogus"},
        {{"--stats", missing + ".igc"}, "Cannot open"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(settings_written());
    }
    // The usage text comes with an unknown option.
    EXPECT_NE(run({"--bogus"}).err.find("/KML_LOG"), std::string::npos);
}

// QT_QPA_PLATFORM is unset here. The window is asked for by no arguments, by a lone file argument,
// and by a batch line without /WIN=0, and each of these ends with the same single line and exit
// code 2.
TEST_F(Program, WindowWithoutADisplaySaysSoInOneLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {output.path("flight.igc")}, {"/GPS=IQCOMPEO", "/IGC_LOG=x.igc"}}) {
        const ProgramRun r = run_program(args, config.path(), 60, nullptr);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(r.err,
                  "zentrak: the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set); run a batch job "
                  "without one with /WIN=0\n");
    }
}

TEST_F(Program, StatisticsNameTheClosingRuleOfEachLoopCourse) {
    // marcourt.igc comes from the shared data folder given by ZK_SHARED_DIR.
    const ProgramRun r = run({"--stats", std::string(ZK_SHARED_DIR) + "/flights/marcourt.igc"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* course : {"Out and return", "Triangle", "FAI triangle"}) {
        // The leading newline anchors the course name to the start of a line, and the trailing
        // space stops a longer name from matching.
        const std::size_t at = r.out.find(std::string("\n") + course + " ");
        ASSERT_NE(at, std::string::npos) << course << r.out;
        // This cuts the line out without its newline; with no newline after it, the length
        // overflows to a huge value and substr takes the rest of the text.
        const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find("km  (closed within 800 m)"), std::string::npos) << line;
    }
}

TEST_F(Program, NothingToWaitForEndsAtOnce) {
    // A port with nothing to transfer leaves no work, so /EXIT ends the program with 0 and no
    // settings saved.
    const ProgramRun r = run({"/WIN=0", "/EXIT", "/COM=3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(settings_written());
}

// /TIMEOUT=2 allows two connection attempts, printed as counts 2 then 1; a third is never printed.
// Both relay messages carry the /SESSION word 4242, and no log file is left in the output folder.
TEST_F(Program, MissingPortFailsAfterTheTimeoutAttemptsAndRelaysTheFailure) {
    RelayListener caller;
    ASSERT_TRUE(caller.bound());
    const std::string port = output.path("no-such-tty");
    const ProgramRun r = run({"/WIN=0", "/GPS=IQCOMPEO", "/IGC_LOG=" + output.path() + "/", "/COM=" + port,
                       "/TIMEOUT=2", "/EXIT", "/NOTIFY=" + caller.path(), "/SESSION=4242"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Connecting to GPS (2)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Connecting to GPS (1)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Connecting to GPS (3)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Connecting to GPS on " + port + ": Could not open serial port"), std::string::npos)
        << r.err;
    // By the time the program has exited, its datagrams are already queued, so a short wait is
    // enough.
    const auto started = caller.receive(100);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->word, 4242U);
    EXPECT_EQ(started->text, "Transfer started");
    const auto completed = caller.receive(100);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->word, 4242U);
    EXPECT_EQ(completed->text, "Transfer completed (error)");
    EXPECT_TRUE(std::filesystem::is_empty(output.path()));
    EXPECT_FALSE(settings_written());
}

}  // namespace
}  // namespace zk
