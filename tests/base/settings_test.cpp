/*
 * Tests the settings store: a table of named text and number entries with defaults, text values
 * cut to their entry size, and an INI load/save pair. On a first start, when the user file is
 * absent, load takes values from the system file, and the first save writes every entry. Later
 * saves rewrite only changed keys in place and keep unknown keys and the line order. Each file
 * test works in its own emptied temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings/settings.h"

namespace zk {
namespace {

// The process id keeps parallel test runs apart. Emptying the folder first stops a file from an
// earlier run from passing as an existing user file.
std::filesystem::path fresh_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("zk-settings-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Reads the whole file as text; a missing file gives an empty string.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Settings, TableHasTheClassicSixtyEntriesAndDefaults) {
    const auto& table = setting_table();
    ASSERT_GE(table.size(), 60U);
    EXPECT_STREQ(table[59].name, "CtrSegError");
    const Settings s;
    EXPECT_EQ(s.text("PortName"), "COM1");
    EXPECT_EQ(s.number("LogFilter"), 1);
    EXPECT_EQ(s.number("TrackGapTime"), 1200);
    EXPECT_EQ(s.number("LoopFlightGap"), 800);
    EXPECT_EQ(s.number("CompTimeStart"), 555674400);
    EXPECT_EQ(s.text("IgcPilotName"), "None");
    EXPECT_EQ(s.text("TrackLogDir"), home_folder());
}

TEST(Settings, TextsAreCutToTheirSize) {
    Settings s;
    // The contest id entry holds three characters, so "ABCDEF" is stored as "ABC".
    s.set_text("IgcContestId", "ABCDEF");
    EXPECT_EQ(s.text("IgcContestId"), "ABC");
}

TEST(Settings, FirstStartReadsSystemDefaultsThenWritesEverything) {
    const auto dir = fresh_dir("first");
    {
        std::ofstream sys(dir / "system.ini");
        sys << "[Zentrak]\nPortName=/dev/ttyUSB7\nTrackGapTime=600\n";
    }
    Settings s;
    std::string error;
    // The "user" subfolder does not exist yet: load must still succeed, and the save below must
    // create it.
    ASSERT_EQ(s.load((dir / "user/zentrak.ini").string(), (dir / "system.ini").string(), error), 0);
    EXPECT_EQ(s.text("PortName"), "/dev/ttyUSB7");
    EXPECT_EQ(s.number("TrackGapTime"), 600);
    ASSERT_EQ(s.save(error), 0) << error;
    const std::string written = slurp(dir / "user/zentrak.ini");
    EXPECT_NE(written.find("PortName=/dev/ttyUSB7"), std::string::npos);
    // CtrSegError was never set, so finding its default proves the first save writes every entry,
    // not only the two taken from the system file.
    EXPECT_NE(written.find("CtrSegError=10"), std::string::npos);
}

TEST(Settings, LaterSavesWriteOnlyChangedValuesAndKeepTheRest) {
    const auto dir = fresh_dir("changed");
    const auto file = dir / "zentrak.ini";
    {
        std::ofstream user(file);
        user << "[Zentrak]\nPortName=COM3\nLogFilter=0\nSomethingElse=kept\n";
    }
    Settings s;
    std::string error;
    ASSERT_EQ(s.load(file.string(), (dir / "none.ini").string(), error), 0);
    EXPECT_EQ(s.text("PortName"), "COM3");
    EXPECT_EQ(s.number("LogFilter"), 0);
    s.set_number("LogFilter", 1);
    ASSERT_EQ(s.save(error), 0);
    // Only the LogFilter line changes; the unknown SomethingElse key and the line order are kept.
    EXPECT_EQ(slurp(file), "[Zentrak]\nPortName=COM3\nLogFilter=1\nSomethingElse=kept\n");

    // Nothing changed: the file is not touched.
    ASSERT_EQ(s.save(error), 0);
    EXPECT_EQ(slurp(file), "[Zentrak]\nPortName=COM3\nLogFilter=1\nSomethingElse=kept\n");
}

TEST(Settings, TextWithLineBreaksRoundTrips) {
    const auto dir = fresh_dir("escape");
    Settings s;
    std::string error;
    ASSERT_EQ(s.load((dir / "a.ini").string(), (dir / "none.ini").string(), error), 0);
    // A backslash and a line break must be encoded on save, so the value stays on one INI line and
    // reads back unchanged.
    s.set_text("OlcStartPlace", "a\\b\nc");
    ASSERT_EQ(s.save(error), 0);
    Settings t;
    ASSERT_EQ(t.load((dir / "a.ini").string(), (dir / "none.ini").string(), error), 0);
    EXPECT_EQ(t.text("OlcStartPlace"), "a\\b\nc");
}

}  // namespace
}  // namespace zk
