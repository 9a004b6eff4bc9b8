// The built program in headless batch mode against the emulated DSX:
// zentrak /GPS=DSX /COM=<link> /IGC_LOG=<dir>/ /TRACK=0 /EXIT /WIN=0
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/dsx/dsx_instrument.h"
#include "tests/common/instrument_fixture.h"

namespace zk {
namespace {

using test::read_file;
using test::shared_flight;

// Serves two flights, numbered 1 and 2, and runs the program twice. On a clean line the output
// folder must hold exactly one file equal to the flight numbered 2. After a hang-up at 20000 bytes
// the program must exit with 1, write nothing and log the read error.
TEST(DsxBatch, SavesTheNewestFlightByteForByteAndFaultsSaveNothing) {
    if (!test::program_built()) GTEST_SKIP() << "the program is not built";
    for (const bool hang_up : {false, true}) {
        SCOPED_TRACE(hang_up ? "hang-up" : "clean");
        test::TempFolder folder;
        // The folder is listed afterwards, so it must exist even when nothing is saved.
        std::filesystem::create_directory(folder.file("out"));
        sim::DsxConfig config;
        config.flights.push_back(sim::make_dsx_flight(read_file(shared_flight("marcourt.igc")), 1));
        config.flights.push_back(sim::make_dsx_flight(read_file(shared_flight("d3p.igc")), 2));
        if (hang_up) config.faults.hang_up_after_bytes = 20000;
        sim::Emulator emulator(std::make_unique<sim::DsxInstrument>(std::move(config)), folder.file("line"));
        ASSERT_EQ(emulator.start(), 0) << emulator.error();
        const test::ProgramRun result = test::run_program(
            folder, "/GPS=DSX '/COM=" + emulator.link_path() + "' '/IGC_LOG=" + folder.file("out") + "/' /TRACK=0");
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder.file("out"))) files.push_back(e.path());
        if (hang_up) {
            EXPECT_EQ(result.exit_code, 1) << result.log;
            EXPECT_TRUE(files.empty());
            EXPECT_NE(result.log.find("E203 COM port read error"), std::string::npos) << result.log;
        } else {
            EXPECT_EQ(result.exit_code, 0) << result.log;
            ASSERT_EQ(files.size(), 1U) << result.log;
            EXPECT_TRUE(read_file(files[0].string()) == read_file(shared_flight("d3p.igc")));
        }
    }
}

}  // namespace
}  // namespace zk
