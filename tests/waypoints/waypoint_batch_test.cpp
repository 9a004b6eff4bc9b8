// The file halves of the command line's waypoint jobs.
#include <gtest/gtest.h>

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

Waypoint point(const char* id, const char* comment) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(comment);
    w.latitude = degrees_to_semicircles(46.5);
    w.longitude = degrees_to_semicircles(8.25);
    w.altitude = 1200;
    return w;
}

struct UploadCase {
    int job;
    int gps;
    const char* first_comment;   // of "TP01" with the comment "Launch"
    const char* second_comment;  // of "TP02" without a comment
};

TEST(WaypointBatch, UploadReadsTheFileRenamesForTheInstrumentAndAddsTheIds) {
    TempFolder folder;
    const std::vector<Waypoint> file{point("TP01", "Launch"), point("TP02", "")};
    format_test::write_file(folder.file("in.cup"), format_cup_waypoints(file));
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
    EXPECT_EQ(batch_upload_waypoints(app, upload), 2);
    EXPECT_TRUE(app.waypoints.empty());
    app.batch->file_name = folder.file("missing.cup");
    EXPECT_EQ(batch_upload_waypoints(app, upload), -1);
}

TEST(WaypointBatch, DownloadSavesInTheFirstOrSecondFormat) {
    TempFolder folder;
    for (const auto& [job, head] : {std::pair{kJobReadWaypoints, std::string("OziExplorer Waypoint File")},
                                    std::pair{kJobReadGeoWaypoints, std::string("$FormatUTM")}}) {
        FormatUi ui;
        App app(ui);
        app.batch.emplace();
        app.batch->job = job;
        app.batch->file_name = folder.file("out" + std::to_string(job) + ".wpt");
        EXPECT_EQ(save_batch_waypoints(app), 0);
        EXPECT_EQ(ui.last_box_text(), "No waypoints");
        app.waypoints.items = {point("TP01", "Launch")};
        ASSERT_EQ(save_batch_waypoints(app), 0) << ui.last_box_text();
        EXPECT_EQ(ui.last_status(), "1 waypoints written");
        EXPECT_EQ(format_test::read_file(app.batch->file_name).substr(0, head.size()), head);
    }
}

}  // namespace
}  // namespace zk
