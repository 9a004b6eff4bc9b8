// The built program in headless batch mode against the emulated instrument:
// zentrak /GPS=IQCOMPEO /COM=<link> /IGC_LOG=<dir>/ /EXIT /WIN=0
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/emulator.h"
#include "sim/flytec/flytec_instrument.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process in headless batch mode against an emulated Flytec
// instrument, then checks its exit code, the IGC files it saved and its log. SetUp skips every
// test when the binary at kProgram is missing, and otherwise makes a temporary directory with an
// out subdirectory for saved flights. start serves a FlytecInstrument on a link inside that
// directory, and run builds the command line around the link. config_with turns shared flight
// files into the instrument's flight list, so a saved file can be compared with its source byte
// for byte.
const fs::path kProgram = fs::path(ZK_BINARY_DIR) / "shell" / "zentrak";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string.
    text << in.rdbuf();
    return text.str();
}

class FlytecBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves dir empty, which is why TearDown checks it before removing anything.
        if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
        char templ[] = "/tmp/zk-flytec-batch-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "out");
    }
    void TearDown() override {
        emulator.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }

    void start(sim::FlytecConfig config) {
        emulator = std::make_unique<sim::Emulator>(std::make_unique<sim::FlytecInstrument>(std::move(config)),
                                                   (dir / "link").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }

    // Runs the program and returns its exit code.
    int run(const std::string& extra) {
        // XDG_CONFIG_HOME keeps the program's settings inside the temporary directory and the
        // offscreen platform lets it start without a display. Paths are single-quoted, the log
        // directory ends in a slash, and stdout and stderr both go to run.log for the failure
        // messages.
        const std::string command = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' QT_QPA_PLATFORM=offscreen '" +
                                    kProgram.string() + "' /GPS=IQCOMPEO '/COM=" + emulator->link_path() +
                                    "' '/IGC_LOG=" + (dir / "out").string() + "/' " + extra +
                                    " /EXIT /WIN=0 > '" + (dir / "run.log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // A child killed by a signal reports -1 rather than an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<fs::path> saved_files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir / "out")) files.push_back(entry.path());
        return files;
    }

    static sim::FlytecConfig config_with(const std::vector<std::string>& names, const char* product,
                                         const char* version) {
        sim::FlytecConfig config;
        config.product = product;
        config.version = version;
        for (const std::string& name : names) {
            config.flights.push_back(sim::make_flytec_flight(read_file(fs::path(ZK_SHARED_DIR) / "flights" / name)));
        }
        return config;
    }

    fs::path dir;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(FlytecBatchTest, SavesTheFlightTextByteForByteUnderItsName) {
    struct Case {
        const char* product;
        const char* version;
        const char* extra;
        const char* flight;  // the one the run must save
        const char* file_name;
    };
    const Case cases[] = {
        // Latest flight of an instrument without a track list.
        {"COMPEO", "2.19", "", "MurphyJ-2022-03-26.igc", "2022-03-26-xxx-000-01.igc"},
        // Second flight of the track list, chosen on the command line.
        {"COMPEO+", "2.30", "/TRACK=1", "lunch-break.igc", "2019-06-06-xxx-002-01.igc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        start(config_with({"MurphyJ-2022-03-26.igc", "lunch-break.igc"}, c.product, c.version));
        EXPECT_EQ(run(c.extra), 0) << read_file(dir / "run.log");
        const std::vector<fs::path> files = saved_files();
        ASSERT_EQ(files.size(), 1U) << read_file(dir / "run.log");
        EXPECT_EQ(files[0].filename(), c.file_name);
        // Compares the whole byte strings, so any change in content or line endings fails.
        EXPECT_TRUE(read_file(files[0]) == read_file(fs::path(ZK_SHARED_DIR) / "flights" / c.flight));
        // The saved file is removed so the next case's count of one file is its own.
        fs::remove(files[0]);
        emulator.reset();
    }
}

TEST_F(FlytecBatchTest, FaultsExitWithOneAndSaveNothing) {
    for (const bool hang_up : {false, true}) {
        SCOPED_TRACE(hang_up ? "hang-up" : "corrupted line");
        sim::FlytecConfig config = config_with({"marcourt.igc"}, "COMPEO", "2.19");
        if (hang_up) {
            config.hang_up_after_bytes = 3000;
        } else {
            config.corrupt_line = 20;
        }
        start(std::move(config));
        EXPECT_EQ(run(""), 1) << read_file(dir / "run.log");
        EXPECT_TRUE(saved_files().empty());
        // The batch log shows caption before text, unlike the dialog's "text | caption".
        const char* message = hang_up ? "Read GPS track log: E203 COM port read error"
                                      : "Read GPS track log: E206 Format error 22";
        EXPECT_NE(read_file(dir / "run.log").find(message), std::string::npos) << read_file(dir / "run.log");
        emulator.reset();
    }
}

}  // namespace
}  // namespace zk
