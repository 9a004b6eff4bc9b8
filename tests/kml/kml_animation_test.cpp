// The Google Earth animation file: its text, the save command, and what an
// independent KML reader makes of it.
#include <gtest/gtest.h>

#include "core/app/app.h"
#include "formats/kml/kml_animation.h"
#include "kml_test_support.h"

namespace zk {
namespace {

using kml_test::KmlUi;
using kml_test::TempFolder;

// Fixture that wires a scripted KmlUi into an App, so the save command's file-name requests,
// message boxes and status lines can be answered ahead of time and inspected afterwards; the
// temporary folder receives the written files.
class Animation : public ::testing::Test {
protected:
    KmlUi ui;
    App app{ui};
    TempFolder folder;

    // Puts n points of the test flight into the track, sets the UTC flag, switches to the
    // track-log view and selects rows 0 to n-1, which is the state the save command reads;
    // load(30, true) therefore selects 30 rows.
    void load(int n, bool utc) {
        app.track.points = kml_test::small_flight(n);
        app.track.utc_times = utc ? 1 : 0;
        app.view_mode = kViewTrackLog;
        app.selected_rows.clear();
        for (int i = 0; i < n; ++i) app.selected_rows.push_back(i);
    }
};

TEST_F(Animation, TimesAndCoordinatesInOrder) {
    std::vector<TrackPoint> points = kml_test::small_flight(3);
    points[2].gps_altitude = -37;  // truncated toward zero
    std::string text;
    ASSERT_EQ(animation_kml_text(points, true, text), 0);
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                                 "xmlns:gx=\"http://www.google.com/kml/ext/2.2\" xmlns:kml=\"http://www.opengis.net/kml/2.2\" "
                                 "xmlns:atom=\"http://www.w3.org/2005/Atom\">\r\n<Document>\r\n  <name>Track</name>\r\n"));
    // All when elements come before any gx:coord, in track order, and the test flight's points are
    // five seconds apart; the first coordinate shows altitude 1500, and the last shows -37 written
    // as -3.
    EXPECT_NE(text.find("      <altitudeMode>absolute</altitudeMode>\r\n"
                        "      <when>2021-06-05T10:00:00Z</when>\r\n"
                        "      <when>2021-06-05T10:00:05Z</when>\r\n"
                        "      <when>2021-06-05T10:00:10Z</when>\r\n"
                        "      <gx:coord>7.962808 46.687201 1500</gx:coord>\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("      <gx:coord>7.963110 46.687854 -3</gx:coord>\r\n"
                               "    </gx:Track>\r\n  </Placemark>\r\n</Document>\r\n</kml>\r\n"))
        << text;
    ASSERT_EQ(animation_kml_text(points, false, text), 0);
    EXPECT_NE(text.find("<when>2021-06-05T10:00:00</when>"), std::string::npos);
}

TEST_F(Animation, SaveAsksBeforeReplacing) {
    // The answered name has no extension, yet the status reports anim.kml, so the command appends
    // .kml before writing.
    load(30, true);
    const std::string path = folder.file("anim.kml");
    ui.file_answers = {folder.file("anim")};
    ASSERT_EQ(save_animation_kml(app), 0);
    EXPECT_EQ(ui.last_status(), path + " written");
    ASSERT_EQ(ui.file_requests.size(), 1U);
    EXPECT_EQ(ui.file_requests[0].title, "Save kml animation track");
    // The suggested name is built from the first point's date and time to the minute.
    EXPECT_EQ(ui.file_requests[0].file_name, "2021-06-05_10-00");
    EXPECT_EQ(kml_test::count_of(kml_test::read_file(path), "<when>"), 30);

    // The second save targets the existing file with 12 points: answering No returns -1 and keeps
    // the 30-point file, answering Yes replaces it.
    load(12, true);
    ui.file_answers = {path};
    ui.box_answers = {kBoxNo};
    EXPECT_EQ(save_animation_kml(app), -1);
    EXPECT_EQ(ui.last_box_text(), "File already exists, delete ?");
    EXPECT_EQ(kml_test::count_of(kml_test::read_file(path), "<when>"), 30);
    ui.file_answers = {path};
    ui.box_answers = {kBoxYes};
    ASSERT_EQ(save_animation_kml(app), 0);
    EXPECT_EQ(kml_test::count_of(kml_test::read_file(path), "<when>"), 12);
}

TEST_F(Animation, Refusals) {
    EXPECT_EQ(save_animation_kml(app), -1);  // empty track: nothing said
    EXPECT_TRUE(ui.boxes.empty());
    load(5, true);
    app.selected_rows = {2};
    EXPECT_EQ(save_animation_kml(app), -1);
    EXPECT_EQ(ui.last_box_text(), "Less than 2 positions selected");
    // The track still has only one selected row, yet the busy message is the one shown, so the
    // busy check runs before the selection count; none of the refusals reaches the file dialog.
    app.jobs.transfer_busy = 1;
    EXPECT_EQ(save_animation_kml(app), -1);
    EXPECT_EQ(ui.last_box_text(), "Busy GPS driver");
    EXPECT_TRUE(ui.file_requests.empty());
}

TEST_F(Animation, IndependentReaderSeesTheTrack) {
    // Skipped rather than failed when node is absent, so the suite still passes on machines
    // without it.
    if (!kml_test::program_available("node")) GTEST_SKIP() << "node is not installed";
    const std::string script = std::string(ZK_SOURCE_DIR) + "/tests/node/kml_track.js";
    std::vector<TrackPoint> points = kml_test::small_flight(250);
    std::string text;
    ASSERT_EQ(animation_kml_text(points, true, text), 0);
    const std::string path = folder.file("anim.kml");
    kml_test::write_file(path, text);
    const kml_test::CommandResult run = kml_test::run_command("node '" + script + "' '" + path + "'");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // For 250 points five seconds apart, the last time is 249 × 5 = 1245 s, which is 20 min 45 s
    // after 10:00:00.
    EXPECT_EQ(run.output,
              "LineString 250 250\n"
              "7.962808 46.687201 1500\n" +
                  std::string("8.014751 46.750115 2247\n") +
                  "2021-06-05T10:00:00Z 2021-06-05T10:20:45Z\n");
}

}  // namespace
}  // namespace zk
