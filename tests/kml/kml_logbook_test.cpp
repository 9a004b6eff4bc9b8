// Saving flights into logbook files: new files, overwrite, append in order,
// refusals, and that a failed save never costs the flights already saved.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "analysis/stats/flight_stats.h"
#include "core/app/app.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_logbook.h"
#include "formats/kml/kml_read.h"
#include "formats/kml/logbook_scan.h"
#include "kml_test_support.h"

namespace zk {
namespace {

using kml_test::KmlUi;
using kml_test::TempFolder;

// A flight of n positions starting hour hours after the first one.
std::vector<TrackPoint> flight(int n, int hour) {
    std::vector<TrackPoint> points = kml_test::small_flight(n);
    for (TrackPoint& p : points) p.time += static_cast<uint32_t>(3600 * hour);
    return points;
}

// Each test gets a fresh scripted UI, an App bound to it, an empty temporary folder and a target
// path inside that folder; a test may reassign path before its first save.
class Logbook : public ::testing::Test {
protected:
    KmlUi ui;
    App app{ui};
    TempFolder folder;
    std::string path = folder.file("book.kml");

    // Installs a downloaded (trusted) track and saves it from the statistics dialog.
    int save(const std::vector<TrackPoint>& points, const std::string& description, const FileOps& ops = system_file_ops()) {
        app.track.points = points;
        app.track.trusted_download = 1;
        app.track.utc_times = 1;
        app.track.has_pressure_altitude = 1;
        app.track.instrument_description = "Test instrument";
        app.track.saved = 0;
        FlightStats stats;
        // EXPECT rather than ASSERT, so the save still runs and its own result reaches the caller.
        EXPECT_EQ(analyse_track_for_kml(app, points, stats), 0);
        // Overrides the download time left by the analysis, so every save writes the same value.
        stats.download_time = 991900000;
        // The file dialog is asked inside save_statistics_kml, so its answer must be queued first;
        // each save uses up one answer.
        ui.file_answers.push_back(path);
        return save_statistics_kml(app, stats, description, ops);
    }

    // Reads the folders one at a time by queueing index i as the answer to the track prompt, and
    // keeps the first point time of each track read. A folder that fails to read is skipped, so
    // the result can be shorter than the folder count. Counting "<Folder>" tags assumes there are
    // no nested folders.
    std::vector<uint32_t> first_times(const std::string& text) {
        std::vector<uint32_t> times;
        const int folders = kml_test::count_of(text, "<Folder>");
        for (int i = 0; i < folders; ++i) {
            ui.select_track_answers.push_back(i);
            KmlTrackRead back;
            if (read_kml_track(app, text, false, back) > 0) times.push_back(back.points[0].time);
        }
        return times;
    }
};

TEST_F(Logbook, NewFileIsHeaderFolderTrailer) {
    // ASSERT, so nothing below inspects a file that was never written.
    ASSERT_EQ(save(flight(30, 0), "first"), 0);
    const std::string text = kml_test::read_file(path);
    // The file uses CRLF line endings, and the flight's folder follows the header directly.
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document>\r\n<open>1</open>\r\n  <Folder>\r\n"));
    EXPECT_TRUE(text.ends_with("  </Folder>\r\n</Document>\r\n"));
    EXPECT_EQ(ui.last_box_text(), "Track saved (Signature OK)");
    EXPECT_EQ(ui.boxes.back().caption, "Save Logvane track");
    EXPECT_EQ(app.track.saved, 1);
    ASSERT_EQ(ui.file_requests.size(), 1U);
    EXPECT_EQ(ui.file_requests[0].title, "Save track for Logvane");
    EXPECT_EQ(ui.file_requests[0].file_name, "2021-06-05_10-00");
    // A successful save remembers the chosen folder in the TrackLogDir setting.
    EXPECT_EQ(app.settings.text("TrackLogDir"), folder.path());
    EXPECT_EQ(folder.names(), std::vector<std::string>{"book.kml"});  // no temporary file left

    KmlTrackRead back;
    // A quiet read of a one-folder file returns its point count, here all 30 points.
    ASSERT_EQ(read_kml_track(app, text, true, back), 30);
    EXPECT_EQ(back.signature, kKmlSignatureVerified);
    EXPECT_TRUE(back.utc);
}

// The scored courses sit in a folder of their own inside the flight's folder:
// the file still reads back whole, verifies, and takes further flights.
TEST_F(Logbook, ContestFolderLeavesTrackAndSignatureAlone) {
    app.settings.set_number("ContestKml", 1);
    app.settings.set_number("ContestRules", 1);  // FFVL
    ASSERT_EQ(save(flight(40, 0), "scored"), 0);
    // The first save created the file, so the second save is asked what to do with it and answers
    // Append.
    ui.existing_file_answers = {ExistingFileChoice::Append};
    app.settings.set_number("ContestKml", 0);
    ASSERT_EQ(save(flight(30, 1), "plain"), 0);
    const std::string text = kml_test::read_file(path);
    EXPECT_EQ(kml_test::count_of(text, "<name>Contest scores (FFVL)</name>"), 1);
    EXPECT_EQ(kml_test::count_of(text, "<name>3-point distance "), 1);
    EXPECT_EQ(kml_test::count_of(text, "3-point distance: "), 1);  // the course's line in its table
    // The well-formedness check runs only when xmllint is installed; otherwise it is skipped
    // without failing.
    if (kml_test::program_available("xmllint")) {
        const kml_test::CommandResult lint = kml_test::run_command("xmllint --noout '" + path + "' 2>&1");
        EXPECT_EQ(lint.exit_code, 0) << lint.output;
    }

    LogbookExtent extent;
    // The scan counts top-level folders only, so the contest folder nested inside the first flight
    // does not count and the total is 2.
    ASSERT_EQ(logbook_scan(text, extent), 0);
    EXPECT_EQ(extent.folders, 2);
    for (int i = 0; i < 2; ++i) {
        ui.select_track_answers.push_back(i);
        KmlTrackRead back;
        // A non-quiet read takes folder i from the queued answer: 40 points for the scored flight,
        // 30 for the plain one. Both still verify despite the nested contest folder.
        ASSERT_EQ(read_kml_track(app, text, false, back), i == 0 ? 40 : 30);
        EXPECT_EQ(back.signature, kKmlSignatureVerified);
        EXPECT_EQ(back.points.front().time, flight(1, i)[0].time);
    }
}

TEST_F(Logbook, NameWithoutExtensionGetsKml) {
    // A name with no extension is saved with .kml appended.
    path = folder.file("plain");
    ASSERT_EQ(save(flight(10, 0), ""), 0);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"plain.kml"});
}

TEST_F(Logbook, UntrustedTrackIsSavedWithoutSignature) {
    // Unlike save(), this leaves the track's flags at their defaults, so it is not a trusted
    // download.
    app.track.points = flight(10, 0);
    FlightStats stats;
    ASSERT_EQ(analyse_track_for_kml(app, app.track.points, stats), 0);
    ui.file_answers.push_back(path);
    ASSERT_EQ(save_statistics_kml(app, stats, "x"), 0);
    EXPECT_EQ(ui.last_box_text(), "Track saved (NO signature)");
    // An unsigned track gets no hash attribute at all.
    EXPECT_EQ(kml_test::read_file(path).find("hash="), std::string::npos);
}

TEST_F(Logbook, AppendingKeepsFoldersInOrder) {
    ASSERT_EQ(save(flight(20, 0), "one"), 0);
    ui.existing_file_answers = {ExistingFileChoice::Append, ExistingFileChoice::Append};
    ASSERT_EQ(save(flight(21, 1), "two"), 0);
    const std::string two = kml_test::read_file(path);
    ASSERT_EQ(save(flight(22, 2), "three"), 0);
    const std::string three = kml_test::read_file(path);
    EXPECT_EQ(ui.existing_file_requests.size(), 2U);

    LogbookExtent extent;
    ASSERT_EQ(logbook_scan(three, extent), 0);
    EXPECT_EQ(extent.folders, 3);
    // The old folders are kept byte for byte in front of the new one.
    LogbookExtent old_extent;
    ASSERT_EQ(logbook_scan(two, old_extent), 0);
    // old_extent.end is where the older file's trailer began; every byte before it must be
    // unchanged after the third append.
    EXPECT_EQ(three.substr(0, old_extent.end), two.substr(0, old_extent.end));
    const uint32_t start = kml_test::small_flight(1)[0].time;
    // Hour offsets 0, 1 and 2 give first times of start, start + 3600 and start + 7200, in the
    // order the flights were saved.
    EXPECT_EQ(first_times(three), (std::vector<uint32_t>{start, start + 3600, start + 7200}));
    for (const char* d : {"CDATA[one", "CDATA[two", "CDATA[three"}) EXPECT_EQ(kml_test::count_of(three, d), 1) << d;
}

TEST_F(Logbook, OverwriteAndCancel) {
    ASSERT_EQ(save(flight(20, 0), "one"), 0);
    // Cancel makes the save return -1 and leaves the first flight in place.
    ui.existing_file_answers = {ExistingFileChoice::Cancel};
    EXPECT_EQ(save(flight(21, 1), "two"), -1);
    EXPECT_EQ(kml_test::count_of(kml_test::read_file(path), "CDATA[one"), 1);
    ui.existing_file_answers = {ExistingFileChoice::Overwrite};
    // Overwrite replaces the whole file, leaving exactly one folder.
    ASSERT_EQ(save(flight(21, 1), "two"), 0);
    const std::string text = kml_test::read_file(path);
    EXPECT_EQ(kml_test::count_of(text, "<Folder>"), 1);
    EXPECT_EQ(kml_test::count_of(text, "CDATA[two"), 1);
}

TEST_F(Logbook, UnusableExistingFilesStayUntouched) {
    struct Case {
        const char* what;
        std::string content;
        const char* message;
    };
    const Case cases[] = {
        {"no folder", "<?xml version=\"1.0\"?>\r\n<Document>\r\n<open>1</open>\r\n</Document>\r\n",
         "Error(s) parsing existing file"},
        {"broken nesting", "<Document><Folder></Document>", "Error(s) parsing existing file"},
        {"text after", "<Document><Folder></Folder></Document>junk", "Error(s) parsing existing file"},
        {"empty", "", "Existing file is empty"},
    };
    for (const Case& c : cases) {
        // Each case puts its content on disk and answers Append. The save must then fail with -1,
        // show the case's message, leave the file byte for byte as it was, and not mark the track
        // saved.
        kml_test::write_file(path, c.content);
        ui.boxes.clear();
        ui.existing_file_answers = {ExistingFileChoice::Append};
        EXPECT_EQ(save(flight(20, 0), "new"), -1) << c.what;
        EXPECT_EQ(ui.last_box_text(), c.message) << c.what;
        EXPECT_EQ(kml_test::read_file(path), c.content) << c.what;
        EXPECT_EQ(app.track.saved, 0) << c.what;
    }
}

TEST_F(Logbook, FailedWriteKeepsTheOldLogbook) {
    ASSERT_EQ(save(flight(20, 0), "one"), 0);
    ui.existing_file_answers = {ExistingFileChoice::Append};
    ASSERT_EQ(save(flight(21, 1), "two"), 0);
    const std::string before = kml_test::read_file(path);

    // The disk fills up after 4000 bytes of the new file.
    std::size_t written = 0;
    FileOps full_disk;
    // Each call passes at most the rest of a 4000-byte budget to the real write, then fails with
    // ENOSPC. For example, writes of 3000 and 2000 bytes go out as 3000 and 1000 bytes, and the
    // next call fails.
    full_disk.write = [&written](int fd, const void* data, std::size_t size) -> ssize_t {
        if (written >= 4000) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t n = std::min(size, 4000 - written);
        written += n;
        return ::write(fd, data, n);
    };
    // Both choices must fail with a write error box and leave the logbook identical, with no
    // second file left in the folder. written is reset so each attempt gets a fresh budget.
    for (const ExistingFileChoice choice : {ExistingFileChoice::Append, ExistingFileChoice::Overwrite}) {
        written = 0;
        ui.boxes.clear();
        ui.existing_file_answers = {choice};
        EXPECT_EQ(save(flight(22, 2), "three", full_disk), -1);
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes.back().caption, "File write error");
        EXPECT_EQ(kml_test::read_file(path), before);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"book.kml"});
    }
}

TEST_F(Logbook, ScanFindsTopLevelFolders) {
    // The text has a UTF-8 byte order mark, a comment holding "<Folder>", a folder with a nested
    // self-closing folder, an unrelated element and a second folder. Only the two top-level
    // folders count. start lands on the first real folder and end lands on "</Document>".
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?><Document><!-- <Folder> --><Folder><Folder/></Folder>"
                             "<x/><Folder></Folder></Document>";
    LogbookExtent extent;
    ASSERT_EQ(logbook_scan(text, extent), 0);
    EXPECT_EQ(extent.folders, 2);
    EXPECT_EQ(text.substr(extent.start, 8), "<Folder>");
    EXPECT_EQ(text.substr(extent.end), "</Document>");
    // Character data directly inside the document, before a folder, makes the scan fail.
    EXPECT_EQ(logbook_scan("<Document>text<Folder></Folder></Document>", extent), -1);
    std::string deep = "<Folder></Folder>";
    // Nineteen <e> wrappers put the folder 20 levels deep, and the scan returns -1 for that text.
    for (int i = 0; i < 19; ++i) deep = "<e>" + deep + "</e>";
    EXPECT_EQ(logbook_scan(deep, extent), -1);
}

}  // namespace
}  // namespace zk
