// The built program's KML jobs on the real flights: IGC2KML writes a well
// formed logbook file for every flight, CHKKML answers with the exit code.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "core/app/app.h"
#include "core/settings/settings.h"
#include "formats/common/text_buffer.h"
#include "formats/kml/kml_folder.h"
#include "formats/kml/kml_hash.h"
#include "formats/kml/kml_read.h"
#include "kml_test_support.h"

namespace zk {
namespace {

using kml_test::TempFolder;

// ZK_BINARY_DIR is supplied when the tests are compiled; the executable is expected under its
// shell directory.
std::string program() { return std::string(ZK_BINARY_DIR) + "/shell/zentrak"; }

kml_test::CommandResult run_program(const std::string& arguments) {
    // The offscreen platform lets the program run without a display, and stderr is merged into
    // output so that failure messages appear in assertion text.
    return kml_test::run_command("QT_QPA_PLATFORM=offscreen '" + program() + "' " + arguments + " 2>&1");
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing executable skips every test in this fixture instead of failing it.
        if (!std::filesystem::exists(program())) GTEST_SKIP() << "the program is not built";
    }
};

// One test per flight: the conversion of a long flight takes a while.
class ProgramOnFlight : public Program, public ::testing::WithParamInterface<std::string> {};

// The parameter is a flight file name with a 4-character extension. The flight is copied in as
// base.igc, and /IGC2KML=base must write base.kml beside it, which leaves exactly two files in the
// folder.
TEST_P(ProgramOnFlight, IgcToKmlWritesAWellFormedLogbook) {
    const std::string name = GetParam();
    TempFolder folder;
    const std::string base = folder.file(name.substr(0, name.size() - 4));
    std::filesystem::copy_file(kml_test::shared_flight(name), base + ".igc");
    const kml_test::CommandResult run = run_program("/IGC2KML=" + base);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(folder.names().size(), 2U);
    const std::string kml = kml_test::read_file(base + ".kml");
    ASSERT_FALSE(kml.empty());
    if (kml_test::program_available("xmllint")) {
        const kml_test::CommandResult lint = kml_test::run_command("xmllint --noout '" + base + ".kml' 2>&1");
        EXPECT_EQ(lint.exit_code, 0) << lint.output;
    }
    ScriptedUi ui;
    App app(ui);
    KmlTrackRead back;
    // The converted file reads back with at least one point, signature 0 and pressure altitude.
    EXPECT_GT(read_kml_track(app, kml, true, back), 0);
    EXPECT_EQ(back.signature, 0);
    EXPECT_TRUE(back.pressure_altitude);
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    // Drops the 4-character extension and turns every non-alphanumeric character into '_', since
    // gtest accepts only letters, digits and underscores in parameter names; "d3p.igc" becomes
    // "d3p".
    std::string name = info.param.substr(0, info.param.size() - 4);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(SharedFlights, ProgramOnFlight, ::testing::ValuesIn(kml_test::shared_flight_names()), test_name);

TEST_F(Program, IgcToKmlKeepsAnExistingFile) {
    TempFolder folder;
    const std::string base = folder.file("marcourt");
    std::filesystem::copy_file(kml_test::shared_flight("marcourt.igc"), base + ".igc");
    // Without /OVERWRITE the program reports the existing file and leaves "old" alone; with it,
    // the file is replaced.
    kml_test::write_file(base + ".kml", "old");
    const kml_test::CommandResult run = run_program("/IGC2KML=" + base + " /WIN=0");
    EXPECT_NE(run.output.find("File already exists"), std::string::npos) << run.output;
    EXPECT_EQ(kml_test::read_file(base + ".kml"), "old");
    EXPECT_EQ(run_program("/IGC2KML=" + base + " /OVERWRITE /WIN=0").exit_code, 0);
    EXPECT_NE(kml_test::read_file(base + ".kml"), "old");
}

// Exit code 1 tells the caller that the signature is good.
TEST_F(Program, CheckKmlExitCodes) {
    TempFolder folder;
    std::vector<TrackPoint> points = kml_test::small_flight(40);
    // Builds a signed one-folder logbook in-process, using the key that default settings yield.
    KmlFolderInput in;
    in.points = points;
    in.sign = true;
    in.utc = true;
    TextBuffer out;
    out.append(kLogbookHeader);
    ASSERT_EQ(kml_track_folder(out, in, "x", std::string_view("GPS"), kml_key_constant(Settings{})), 0);
    out.append(kLogbookTrailer);
    const std::string signed_text(out.view());
    std::string tampered = signed_text;
    // The 16 replaced characters are exactly instrument="GPS", a field the hash covers.
    tampered.replace(tampered.find("instrument=\"GPS\""), 16, "instrument=\"GPZ\"");
    std::string unsigned_text = signed_text;
    // Renaming the 6-character hash=" attribute makes the file look unsigned rather than badly
    // signed.
    unsigned_text.replace(unsigned_text.find("hash=\""), 6, "hush=\"");

    const struct {
        const char* name;
        std::string text;
        int exit_code;
    } cases[] = {
        {"signed.kml", signed_text, 1},
        {"tampered.kml", tampered, 0},
        {"unsigned.kml", unsigned_text, 0},
        {"broken.kml", "<Document><Folder>", 0},
    };
    // Only the intact signed file gives exit code 1; tampered, unsigned and malformed files all
    // give 0.
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        kml_test::write_file(path, c.text);
        const kml_test::CommandResult run = run_program("/CHKKML=" + path + " /WIN=0");
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.output;
    }
    // A file that does not exist gives exit code 2.
    EXPECT_EQ(run_program("/CHKKML=" + folder.file("missing.kml") + " /WIN=0").exit_code, 2);
}

}  // namespace
}  // namespace zk
