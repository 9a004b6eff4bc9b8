// The built program in headless batch mode against the emulated IQ Basic:
// zentrak /GPS=IQBASIC /COM=<link> /IGC_LOG=<dir>/ /TRACK=n /EXIT /WIN=0
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/iqbasic/iqbasic_instrument.h"
#include "tests/common/instrument_fixture.h"

namespace zk {
namespace {

using test::read_file;
using test::shared_flight;

// Each test starts an emulator on a link inside a temporary folder, runs the built program against
// it, and then lists what the program wrote to "out".
class IqBasicBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the built program there is nothing to run, so the test is skipped rather than
        // failed.
        if (!test::program_built()) GTEST_SKIP() << "the program is not built";
        // The output folder is created before the run, and saved() lists it afterwards.
        std::filesystem::create_directory(folder.file("out"));
    }
    void start(sim::IqBasicConfig config) {
        emulator = std::make_unique<sim::Emulator>(std::make_unique<sim::IqBasicInstrument>(std::move(config)),
                                                   folder.file("line"));
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }
    test::ProgramRun run(const std::string& extra) {
        return test::run_program(folder, "/GPS=IQBASIC '/COM=" + emulator->link_path() + "' '/IGC_LOG=" +
                                             folder.file("out") + "/' " + extra);
    }
    // Lists every entry of the output folder, whatever its kind, in directory order.
    std::vector<std::filesystem::path> saved() const {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder.file("out"))) files.push_back(e.path());
        return files;
    }
    test::TempFolder folder;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(IqBasicBatchTest, SavesTheChosenFlightByteForByte) {
    sim::IqBasicConfig config;
    // The flights get list numbers 25 and 26, so /TRACK=1 picks the second, lunch-break.
    config.flights.push_back(sim::make_iqbasic_flight(read_file(shared_flight("marcourt.igc")), 25));
    config.flights.push_back(sim::make_iqbasic_flight(read_file(shared_flight("lunch-break.igc")), 26));
    start(std::move(config));
    const test::ProgramRun result = run("/TRACK=1");
    EXPECT_EQ(result.exit_code, 0) << result.log;
    const auto files = saved();
    ASSERT_EQ(files.size(), 1U) << result.log;
    // The saved file must equal the instrument's source text byte for byte.
    EXPECT_TRUE(read_file(files[0].string()) == read_file(shared_flight("lunch-break.igc")));
}

TEST_F(IqBasicBatchTest, AHangUpExitsWithOneAndSavesNothing) {
    sim::IqBasicConfig config;
    config.flights.push_back(sim::make_iqbasic_flight(read_file(shared_flight("marcourt.igc")), 25));
    // The instrument hangs up after 3000 bytes, part way through the download, so the run must
    // exit with 1, save nothing and log the read error.
    config.faults.hang_up_after_bytes = 3000;
    start(std::move(config));
    const test::ProgramRun result = run("/TRACK=0");
    EXPECT_EQ(result.exit_code, 1) << result.log;
    EXPECT_TRUE(saved().empty());
    EXPECT_NE(result.log.find("Read GPS track log: COM port read error"), std::string::npos) << result.log;
}

}  // namespace
}  // namespace zk
