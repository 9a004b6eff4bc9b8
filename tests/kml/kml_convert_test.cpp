// The two conversion commands: many files in one go, names, messages, and the
// first error stopping the batch.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "core/app/app.h"
#include "core/settings/settings.h"
#include "formats/common/text_buffer.h"
#include "formats/igc/igc_parse.h"
#include "formats/kml/kml_convert.h"
#include "formats/kml/kml_folder.h"
#include "formats/kml/kml_hash.h"
#include "formats/kml/kml_read.h"
#include "kml_test_support.h"

namespace zk {
namespace {

using kml_test::KmlUi;
using kml_test::TempFolder;

// Both pauses are zero so batches run without waiting; the cancel test below shows that the second
// field is the pause between files.
constexpr ConvertPacing kNoPause{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};

// Fixture with a scripted UI whose dialog and box answers are queued in advance, an App using that
// UI, and a temporary folder for inputs and outputs.
class Convert : public ::testing::Test {
protected:
    KmlUi ui;
    App app{ui};
    TempFolder folder;

    // Copies a shared sample flight into the temporary folder, so the conversion writes its output
    // next to a disposable copy; returns the copy's path.
    std::string copy_flight(const std::string& name) {
        const std::string path = folder.file(name);
        std::filesystem::copy_file(kml_test::shared_flight(name), path);
        return path;
    }
    // Searches every status line rather than only the last, because each progress message is
    // followed by later ones.
    bool saw_status(const std::string& text) {
        return std::find(ui.statuses.begin(), ui.statuses.end(), text) != ui.statuses.end();
    }
};

TEST_F(Convert, IgcFilesBecomeUnsignedLogbooks) {
    const std::vector<std::string> files = {copy_flight("marcourt.igc"), copy_flight("d3p.igc")};
    ui.open_files_answers = {files};
    // The result is the number of files converted, here 2; each failure case below returns -1
    // instead.
    ASSERT_EQ(convert_files(app, kConvertIgcToKml, kNoPause), 2);
    ASSERT_EQ(ui.open_files_requests.size(), 1U);
    EXPECT_EQ(ui.open_files_requests[0].title, "Convert .igc file(s) to .kml");
    EXPECT_EQ(ui.open_files_requests[0].extension, ".igc");
    // Status lines carry a countdown of files still to do: "(2)" while working on the first of two
    // files and "(1)" on the second.
    EXPECT_TRUE(saw_status("(2) marcourt.igc: Reading"));
    EXPECT_TRUE(saw_status("(2) marcourt.igc: Analysing"));
    EXPECT_TRUE(saw_status("(1) d3p.igc: Saving"));
    EXPECT_EQ(ui.last_status(), "2 file(s) converted");
    EXPECT_TRUE(ui.boxes.empty());

    for (const std::string& igc : files) {
        IgcParseResult parsed;
        ASSERT_GT(igc_parse(kml_test::read_file(igc), parsed), 0);
        // The output path replaces the last three characters, so flight.igc is read back as
        // flight.kml.
        const std::string kml_path = igc.substr(0, igc.size() - 3) + "kml";
        const std::string kml = kml_test::read_file(kml_path);
        if (kml_test::program_available("xmllint")) {
            const kml_test::CommandResult lint = kml_test::run_command("xmllint --noout '" + kml_path + "' 2>&1");
            EXPECT_EQ(lint.exit_code, 0) << lint.output;
        }
        // A conversion writes no hash attribute, and read_kml_track reports signature 0 for the
        // result.
        EXPECT_EQ(kml.find("hash="), std::string::npos);
        EXPECT_NE(kml.find("instrument=\"unknown\""), std::string::npos);
        EXPECT_NE(kml.find("downloaded=\""), std::string::npos);
        EXPECT_NE(kml.find("<PressureAltitude>"), std::string::npos);
        KmlTrackRead back;
        // The read-back must return exactly as many points as the IGC parse, with equal times and
        // pressure altitudes point by point.
        ASSERT_EQ(read_kml_track(app, kml, true, back), static_cast<int>(parsed.points.size())) << igc;
        EXPECT_EQ(back.signature, 0);
        for (std::size_t i = 0; i < parsed.points.size(); ++i) {
            ASSERT_EQ(back.points[i].time, parsed.points[i].time) << igc << " " << i;
            ASSERT_EQ(back.points[i].pressure_altitude, parsed.points[i].pressure_altitude) << igc << " " << i;
        }
    }
}

TEST_F(Convert, KmlFilesBecomeIgcFiles) {
    std::vector<TrackPoint> points = kml_test::small_flight(20);
    KmlFolderInput in;
    in.points = points;
    in.sign = true;
    in.pressure_altitude = true;
    TextBuffer out;
    out.append(kLogbookHeader);
    // The source KML is generated with signing and pressure altitude on, so the IGC writer has
    // pressure altitudes to carry over.
    ASSERT_EQ(kml_track_folder(out, in, "x", std::nullopt, kml_key_constant(app.settings)), 0);
    out.append(kLogbookTrailer);
    kml_test::write_file(folder.file("flight.KML"), std::string(out.view()));

    ui.open_files_answers = {{folder.file("flight.KML")}};
    ASSERT_EQ(convert_files(app, kConvertKmlToIgc, kNoPause), 1);
    EXPECT_EQ(ui.open_files_requests[0].title, "Convert .kml file(s) to .igc");
    // The upper-case .KML source is kept, and the output takes the lower-case extension igc; the
    // folder holds exactly these two files.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"flight.KML", "flight.igc"}));
    const std::string igc = kml_test::read_file(folder.file("flight.igc"));
    IgcParseResult parsed;
    ASSERT_EQ(igc_parse(igc, parsed), 20);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(parsed.points[i].time, points[i].time);
        EXPECT_EQ(parsed.points[i].pressure_altitude, points[i].pressure_altitude);
    }
    EXPECT_EQ(igc.find("\nG"), std::string::npos);  // a conversion never signs
}

TEST_F(Convert, FirstErrorStopsTheBatch) {
    kml_test::write_file(folder.file("bad.igc"), "not an igc file\r\n");
    kml_test::write_file(folder.file("empty.igc"), "");
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* message;
    };
    const std::string good = copy_flight("marcourt.igc");
    // Each case lists the good flight first and the failing entry second, except "nothing", which
    // selects no files.
    const Case cases[] = {
        {"extension", {good, folder.file("notes.txt")}, "File contains invalid extension"},
        {"decode", {good, folder.file("bad.igc")}, "File decode error"},
        {"empty", {good, folder.file("empty.igc")}, "Empty file"},
        {"missing", {good, folder.file("gone.igc")}, "File open error"},
        {"name", {good, folder.file(std::string(300, 'n') + ".igc")}, "Too long filename"},
        {"nothing", {}, "No file(s) selected"},
    };
    for (const Case& c : cases) {
        // Removing marcourt.kml before each run makes its later existence prove that the good file
        // was converted before the failure stopped the batch.
        std::filesystem::remove(folder.file("marcourt.kml"));
        ui.boxes.clear();
        ui.open_files_answers = {c.files};
        EXPECT_EQ(convert_files(app, kConvertIgcToKml, kNoPause), -1) << c.what;
        ASSERT_EQ(ui.boxes.size(), 1U) << c.what;
        EXPECT_EQ(ui.boxes[0].text, c.message) << c.what;
        EXPECT_EQ(ui.boxes[0].caption, "Convert .igc to .kml") << c.what;
        // Files before the failing one stay converted.
        EXPECT_EQ(std::filesystem::exists(folder.file("marcourt.kml")), !c.files.empty()) << c.what;
    }
    ui.boxes.clear();
    // A cancelled dialog returns -1 without any box, unlike an empty selection, which shows "No
    // file(s) selected".
    EXPECT_EQ(convert_files(app, kConvertKmlToIgc, kNoPause), -1);  // dialog cancelled
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Convert, CancelStopsBeforeTheNextFileAndKeepsTheConvertedOnes) {
    const std::vector<std::string> files = {copy_flight("marcourt.igc"), copy_flight("d3p.igc")};
    std::atomic<bool> cancel{false};
    std::vector<std::string> seen;
    ConvertControl control;
    control.cancel = &cancel;
    // The callback runs before each file with the count done, the total and the file name; setting
    // cancel in the first call lets the first file finish but stops the second from starting.
    control.progress = [&](int done, int total, const std::string& name) {
        seen.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + name);
        cancel = true;  // the user cancels while the first file is converted
    };
    // A long pause between files must not hold the cancel up.
    const ConvertPacing slow{std::chrono::milliseconds(0), std::chrono::hours(1)};
    // Takes the file list directly, without a dialog, and uses the real file operations; 1 is the
    // number of files finished before the cancel took effect.
    EXPECT_EQ(convert_chosen_files(app, kConvertIgcToKml, files, slow, system_file_ops(), control), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"0/2 marcourt.igc"}));
    EXPECT_TRUE(std::filesystem::exists(folder.file("marcourt.kml")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("d3p.kml")));
    EXPECT_EQ(ui.last_status(), "Cancelled: 1 file(s) converted");
    EXPECT_TRUE(ui.boxes.empty());
}

// Only the text after the final dot of the whole path changes: dots in the directory and earlier
// in the file name are kept.
TEST(ConvertNames, ExtensionAfterTheLastDot) {
    EXPECT_EQ(converted_name("/a/flight.KML", "igc"), "/a/flight.igc");
    EXPECT_EQ(converted_name("/a.b/x.y.igc", "kml"), "/a.b/x.y.kml");
}

}  // namespace
}  // namespace zk
