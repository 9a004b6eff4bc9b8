// The file halves of the command line's waypoint jobs.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/app.h"
#include "core/app/batch_record.h"
#include "formats/tracks/file_text.h"
#include "app/batch/waypoint_batch.h"
#include "formats/waypoints/waypoint_writers.h"
#include "tests/tracks/format_test_support.h"

namespace zk {
namespace {

using format_test::FormatUi;
using format_test::TempFolder;

// Builds a waypoint at one fixed position and altitude, so the upload cases differ only in
// identifier and comment.
Waypoint point(const char* id, const char* comment) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(comment);
    w.latitude = degrees_to_semicircles(46.5);
    w.longitude = degrees_to_semicircles(8.25);
    w.altitude = 1200;
    return w;
}

// One upload case: the job and instrument under test, and the comments the two file waypoints must
// carry once the upload has renamed them for that instrument.
struct UploadCase {
    int job;
    int gps;
    const char* first_comment;   // of "TP01" with the comment "Launch"
    const char* second_comment;  // of "TP02" without a comment
};

// Each case reads a two-waypoint CUP file and expects three uploaded waypoints. The third is the
// added identifier "COMPID", and both the loaded list and the status line count all three.
TEST(WaypointBatch, UploadReadsTheFileRenamesForTheInstrumentAndAddsTheIds) {
    TempFolder folder;
    const std::vector<Waypoint> file{point("TP01", "Launch"), point("TP02", "")};
    format_test::write_file(folder.file("in.cup"), format_cup_waypoints(file));
    // The IQ Compeo case joins identifier and comment, so "TP01" with "Launch" becomes "TP01
    // Launch" and the comment-less "TP02" becomes "TP02 TP02". The other two instruments keep the
    // comment as read.
    const std::vector<UploadCase> cases{
        {kJobWriteWaypoints, kGpsFlymaster, "Launch", "TP02"},
        {kJobWriteWaypoints2, kGpsIqCompeo, "TP01 Launch", "TP02 TP02"},
        {kJobWriteWaypoints2, kGpsGarmin, "Launch", "TP02"},  // SeeYou names the empty comment by its ID
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.first_comment);
        FormatUi ui;
        App app(ui);
        app.batch.emplace();
        app.batch->job = c.job;
        app.batch->gps = c.gps;
        app.batch->file_name = folder.file("in.cup");
        // The expected third waypoint "COMPID", and the count of 3, rest on this competition id
        // adding one waypoint after the two from the file.
        app.batch->comp_id = 77;
        std::vector<Waypoint> upload;
        ASSERT_EQ(batch_upload_waypoints(app, upload), 3) << ui.last_box_text();
        EXPECT_EQ(upload[0].comment_text(), c.first_comment);
        EXPECT_EQ(upload[1].comment_text(), c.second_comment);
        EXPECT_EQ(upload[2].id_text(), "COMPID");
        EXPECT_EQ(app.waypoints.count(), 3);
        EXPECT_EQ(ui.last_status(), "3 waypoints read");
    }

    // With EXIT the list stays as it was; a missing file fails.
    FormatUi ui;
    App app(ui);
    app.batch.emplace();
    app.batch->job = kJobWriteWaypoints;
    app.batch->file_name = folder.file("in.cup");
    app.batch->exit_when_done = true;
    std::vector<Waypoint> upload;
    // The count of 2 shows that no COMPID waypoint is appended when the job ends after the upload.
    EXPECT_EQ(batch_upload_waypoints(app, upload), 2);
    EXPECT_TRUE(app.waypoints.empty());
    app.batch->file_name = folder.file("missing.cup");
    // The result is -1, kept apart from a successful read of zero waypoints.
    EXPECT_EQ(batch_upload_waypoints(app, upload), -1);
}

TEST(WaypointBatch, DownloadSavesInTheFirstOrSecondFormat) {
    TempFolder folder;
    // Runs the same checks for both download jobs. head is the opening text each job's file must
    // start with, which tells the two formats apart.
    for (const auto& [job, head] : {std::pair{kJobReadWaypoints, std::string("OziExplorer Waypoint File")},
                                    std::pair{kJobReadGeoWaypoints, std::string("$FormatUTM")}}) {
        FormatUi ui;
        App app(ui);
        app.batch.emplace();
        app.batch->job = job;
        app.batch->file_name = folder.file("out" + std::to_string(job) + ".wpt");
        EXPECT_EQ(save_batch_waypoints(app), -1);  // nothing written is no success
        EXPECT_EQ(ui.last_box_text(), "No waypoints");
        // One waypoint is enough for a save, which reports success as 0 rather than as a count.
        app.waypoints.items = {point("TP01", "Launch")};
        ASSERT_EQ(save_batch_waypoints(app), 0) << ui.last_box_text();
        EXPECT_EQ(ui.last_status(), "1 waypoints written");
        // Only the start of the file is compared, which is enough to show which of the two formats
        // the job chose.
        EXPECT_EQ(format_test::read_file(app.batch->file_name).substr(0, head.size()), head);

        // A polar waypoint: UTM cannot hold it, so that save fails and writes nothing.
        app.waypoints.items[0].latitude = degrees_to_semicircles(-85.0);
        app.batch->file_name = folder.file("polar" + std::to_string(job) + ".wpt");
        // utm marks the UTM job. Only it must return -1 and leave the new path absent, which shows
        // a refused save creates no file at all.
        const bool utm = job == kJobReadGeoWaypoints;
        EXPECT_EQ(save_batch_waypoints(app), utm ? -1 : 0) << ui.last_box_text();
        EXPECT_EQ(std::filesystem::exists(app.batch->file_name), !utm);
    }
}

// Ordinary files as other programs write them: names in mixed case and longer
// than six characters. Nobody can answer "Modify waypoint ID" in a batch
// upload, so the identifiers are changed leniently and the caller is told.
struct RealFileCase {
    // Used both as the file name in the temporary folder and as the trace label.
    const char* name;
    const char* text;
    std::vector<std::string> ids;
    const char* notice;  // null: no identifier needed changing
};

// Each file is uploaded as a hidden-window Garmin job. The notice of changed identifiers is
// expected on stderr, not in a box.
TEST(WaypointBatch, UploadOfOrdinaryFilesChangesIdentifiersLenientlyAndSaysHowMany) {
    // Expected ids are upper case and at most six characters. "Sigillo landing" with no code gives
    // "SIGILL", "Landing field" gives "LANDIN" and "Launch01" gives "LAUNCH". "LD02" already fits
    // and is not counted, hence "1 waypoint ID(s) changed" for the UTM file. The SeeYou
    // descriptions, with inner quotes and commas, must still parse into three records.
    const std::vector<RealFileCase> cases{
        {"seeyou.cup",
         "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n"
         "\"Monte Cucco\",\"Cucco\",IT,4321.500N,01244.000E,1350.0m,1,,,,\"Take-off \"north\" side\"\r\n"
         "\"Sigillo landing\",,IT,4320.100N,01241.900E,500.0m,3,,,,\"big field, 5\" grass\"\r\n"
         "\"Scheggia\",\"SCHEG\",IT,4324.000N,01240.000E,600.0m,1,,,,\r\n",
         {"CUCCO", "SIGILL", "SCHEG"}, nullptr},  // codes are cut and raised as they are read
        {"ozi.wpt",
         "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n"
         "1,Launch,  43.358333,  12.733333,,  0, 1, 3, 0, 65535,Cucco launch, 0, 0, 0,  4429, 6, 0,17\r\n"
         "2,Landing field,  43.335000,  12.698333,,  0, 1, 3, 0, 65535,Sigillo, 0, 0, 0,  1640, 6, 0,17\r\n",
         {"LAUNCH", "LANDIN"}, "Reading waypoint file: 2 waypoint ID(s) changed"},
        {"geo.wpt",
         "$FormatGEO\r\n"
         "CuccoLaunch N 43 21 30.00    E 012 44 00.00  1350  Launch\r\n"
         "Sigillo   N 43 20 06.00    E 012 41 54.00   500  Landing\r\n",
         {"CUCCOL", "SIGILL"}, "Reading waypoint file: 2 waypoint ID(s) changed"},
        {"utm.wpt",
         "$FormatUTM\r\n"
         "Launch01 33T   0316000   4803000   1350  Launch\r\n"
         "LD02     33T   0313000   4800500    500  Landing\r\n",
         {"LAUNCH", "LD02"}, "Reading waypoint file: 1 waypoint ID(s) changed"},
    };
    TempFolder folder;
    for (const RealFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        format_test::write_file(folder.file(c.name), c.text);
        FormatUi ui;
        App app(ui);
        app.batch.emplace();
        app.batch->job = kJobWriteWaypoints;
        app.batch->gps = kGpsGarmin;
        app.batch->window_mode = kWindowHidden;
        app.batch->file_name = folder.file(c.name);
        std::vector<Waypoint> upload;
        ::testing::internal::CaptureStderr();
        // Everything printed between the capture and GetCapturedStderr is kept in err, so the
        // notice can be searched for and shown on failure.
        const int read = batch_upload_waypoints(app, upload);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(read, static_cast<int>(c.ids.size())) << err;
        for (std::size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(upload[i].id_text(), c.ids[i]);
        if (c.notice != nullptr) {
            EXPECT_NE(err.find(c.notice), std::string::npos) << err;
        } else {
            // With no notice expected, no message mentioning "changed" may appear at all.
            EXPECT_EQ(err.find("changed"), std::string::npos) << err;
        }
    }
}

}  // namespace
}  // namespace zk
