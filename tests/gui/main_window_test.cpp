/*
 * Drives the main window through menu actions, accelerators and direct calls. It checks refusal
 * boxes, list headers and rows, the title, what is saved to the ini file, debug dumps, the track
 * picture and the clipboard. Small helpers read a ListModel's headers or one row as display
 * strings, and select a range of rows in the table view. Each test starts from the fixture's new
 * App and private settings folder, so any ini text seen here was written by that test.
 */
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <fstream>

#include "app/batch/batch_runner.h"
#include "app/batch/command_line.h"
#include "core/model/list_cells.h"
#include "gui_fixture.h"
#include "shell/gui/list_model.h"

namespace zk::gui::testing {
namespace {

QStringList headers(const ListModel& model) {
    QStringList out;
    for (int i = 0; i < model.columnCount(); ++i) {
        out << model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return out;
}

QStringList row_texts(const ListModel& model, int row) {
    QStringList out;
    for (int i = 0; i < model.columnCount(); ++i) {
        out << model.data(model.index(row, i), Qt::DisplayRole).toString();
    }
    return out;
}

// Clears first so the selection is exactly rows first to last, inclusive. Selecting column 0 with
// the Rows flag widens it to whole rows.
void select_rows(QTableView& view, int first, int last) {
    view.clearSelection();
    const QItemSelection range(view.model()->index(first, 0), view.model()->index(last, 0));
    view.selectionModel()->select(range, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// One refused command: the busy state and view to set up, the menu text to trigger, and the box
// text and caption expected.
struct GuardCase {
    bool busy;
    int view;
    const char* action;
    const char* text;
    const char* caption;
};

TEST_F(GuiTest, CommandsAreRefusedWithTheirOwnCaption) {
    const GuardCase cases[] = {
        {true, kViewTrackLog, "Select &all", "Busy GPS driver", "Select all items"},
        {true, kViewTrackLog, "&Waypoints", "Busy GPS driver", "Change view mode"},
        {true, kViewTrackLog, "Show Trac&k", "Busy GPS driver", "Show track"},
        {true, kViewTrackLog, "Set large list size", "Busy GPS driver", "Set list size"},
        {true, kViewTrackLog, "&Test", "Busy GPS driver", "Test track"},
        {false, kViewWaypoints, "Copy", "Incorrect view mode", "Copy track to clip board"},
        {false, kViewWaypoints, "Show Trac&k", "Incorrect view mode", "Show track"},
    };
    open_window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // transfer_busy is cleared before set_view so the view change itself is not refused, then
        // set to the case's value for the command under test.
        app->jobs.transfer_busy = 0;
        window->set_view(c.view);
        app->jobs.transfer_busy = c.busy ? 1 : 0;
        ui.shown_boxes.clear();
        trigger(c.action);
        // Exactly one box and no side effect: the view mode is unchanged, the list size stays 1
        // and no track is loaded, so the refusal comes before any work.
        ASSERT_EQ(ui.shown_boxes.size(), 1u);
        EXPECT_EQ(last_text(), c.text);
        EXPECT_EQ(last_caption(), c.caption);
        EXPECT_EQ(app->view_mode, c.view);
        EXPECT_EQ(window->list_size(), 1);
        EXPECT_TRUE(app->track.empty());
    }
}

TEST_F(GuiTest, AcceleratorsReachTheCommands) {
    open_window();
    window->show();
    // Key clicks reach the shortcuts only once the window is shown and active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(app->view_mode, kViewWaypoints);
    // Ctrl+C in the waypoint view gives the same refusal as the Copy menu entry, so the shortcut
    // reaches that command.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(last_text(), "Incorrect view mode");
    EXPECT_EQ(last_caption(), "Copy track to clip board");
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(app->view_mode, kViewTrackLog);
}

TEST_F(GuiTest, ViewsShowTheirColumns) {
    struct Case {
        const char* action;
        bool utm;
        int view;
        QStringList columns;
    };
    const Case cases[] = {
        {"&Waypoints", false, kViewWaypoints, {"ID", "Latitude", "Longitude", "Height", "T", "Name", "Time"}},
        {"&Waypoints", true, kViewWaypoints, {"ID", "Zone", "Easting", "Northing", "Height", "T", "Name", "Time"}},
        {"&Tracklog", false, kViewTrackLog,
         {"UTC date", "UTC time", "Latitude", "Longitude", "H (GPS)", "H (B-G)", "km/h"}},
        {"&Tracklog", true, kViewTrackLog,
         {"UTC date", "UTC time", "Zone", "Easting", "Northing", "H (GPS)", "H (B-G)", "km/h"}},
        {"&Pilot List", false, kViewPilots, {"Name", "Comp. ID", "CIVL ID", "Device"}},
        {"&CTR", false, kViewCtr, {"Name", "Floor (Remark)", "Ceiling", "Distance", "Segments"}},
    };
    open_window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // UTM display replaces Latitude and Longitude with Zone, Easting and Northing, which adds
        // one column. The count is also read through the table view's model, so the view shows the
        // same columns.
        window->set_utm_display(c.utm);
        trigger(c.action);
        EXPECT_EQ(app->view_mode, c.view);
        EXPECT_EQ(headers(*window->list_model()), c.columns);
        EXPECT_EQ(window->list_view()->model()->columnCount(), c.columns.size());
    }
    EXPECT_TRUE(ui.shown_boxes.empty());
}

TEST_F(GuiTest, FirstStartUsesDefaultsAndWritesEveryValue) {
    open_window();
    EXPECT_EQ(app->settings.text("PortName"), "COM1");
    EXPECT_EQ(app->settings.number("LogFilter"), 1);
    EXPECT_EQ(app->settings.number("TrackGapTime"), 1200);
    EXPECT_EQ(app->settings.number("LoopFlightGap"), 800);
    EXPECT_TRUE(window->find_action("Track log filter (&speed analysis)")->isChecked());
    EXPECT_FALSE(window->find_action("Timestamp filter (&time analysis)")->isChecked());
    EXPECT_EQ(window->windowTitle(), "Zentrak 4.77, COM1");
    EXPECT_EQ(app->view_mode, kViewTrackLog);
    // Closing the window writes the settings, so the ini is read only after close.
    window->close();
    const std::string ini = ini_contents();
    EXPECT_NE(ini.find("PortName=COM1"), std::string::npos);
    EXPECT_NE(ini.find("LoopFlightGap=800"), std::string::npos);
    EXPECT_TRUE(ui.shown_boxes.empty());
}

TEST_F(GuiTest, SecondRunWritesOnlyWhatChanged) {
    open_window();
    window->close();
    window.reset();
    // A new App reads the ini the first run wrote, so this run starts from stored values, not
    // defaults.
    app = std::make_unique<App>(ui);
    open_window();
    // Another program changes a value behind our back; we must not write it back.
    {
        std::string ini = ini_contents();
        // 17 is the length of "TrackGapTime=1200". The edit happens after open_window, so the
        // loaded value is still 1200, and that unchanged value must not overwrite the file's 999
        // on close.
        ini.replace(ini.find("TrackGapTime=1200"), 17, "TrackGapTime=999");
        std::ofstream(config_dir / "zentrak" / "zentrak.ini") << ini;
    }
    app->settings.set_text("PortName", "/dev/ttyUSB0");
    window->find_action("Timestamp filter (&time analysis)")->trigger();
    window->close();
    const std::string ini = ini_contents();
    EXPECT_NE(ini.find("PortName=/dev/ttyUSB0"), std::string::npos);
    EXPECT_NE(ini.find("TimestampFilter=1"), std::string::npos);
    EXPECT_NE(ini.find("TrackGapTime=999"), std::string::npos);
}

TEST_F(GuiTest, CaptionFollowsPortAndCompetitionMode) {
    open_window();
    app->settings.set_text("PortName", "COM3");
    app->settings.set_number("CompMode", 1);
    // Settings changed directly do not reach the title until set_title is called. "Toggle special"
    // updates the title as part of the command.
    window->set_title();
    EXPECT_EQ(window->windowTitle(), "Zentrak 4.77, COM3, Competition mode");
    trigger("Toggle special");
    EXPECT_EQ(window->windowTitle(), "Zentrak 4.77, COM3, Comp. mode");
}

TEST_F(GuiTest, BatchRunNeverSavesSettings) {
    // An engaged batch makes this a batch run, and closing the window then writes no ini at all.
    app->batch.emplace();
    open_window();
    app->settings.set_text("PortName", "COM7");
    window->close();
    EXPECT_FALSE(std::filesystem::exists(config_dir / "zentrak" / "zentrak.ini"));
}

// Started with a file name, as a file manager starts it: no job keyword, so the
// settings changed in that run are saved. A job keyword still suppresses it.
TEST_F(GuiTest, StartWithOnlyAFileNameStillSavesSettings) {
    const std::string flight = std::string(ZK_SHARED_DIR) + "/flights/marcourt.igc";
    const struct {
        std::string line;
        bool saved;
    } cases[] = {
        {"\"" + flight + "\"", true},
        {"/LOGFILE=" + flight, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts with no settings folder and a new App, so a previous case's saved ini
        // cannot make the check pass.
        std::filesystem::remove_all(config_dir / "zentrak");
        app = std::make_unique<App>(ui);
        ASSERT_EQ(parse_command_line(*app, c.line), 0);
        open_window();
        // The flight loads in both cases, so whether PortName is saved depends only on the job
        // keyword.
        ASSERT_EQ(batch_start(*app), 0);
        EXPECT_FALSE(app->track.empty());
        app->settings.set_text("PortName", "COM7");
        window->close();
        EXPECT_EQ(ini_contents().find("PortName=COM7") != std::string::npos, c.saved);
        window.reset();
    }
}

TEST_F(GuiTest, DebugDump) {
    open_window();
    trigger("&Dump Debug Data");
    EXPECT_EQ(last_text(), "Buffer is empty");
    EXPECT_EQ(last_caption(), "Save debug buffer");

    // The CR LF and control bytes check that the dump is written byte for byte, with no newline
    // translation.
    const std::string bytes = "PBRSNP\r\n\x01\x02 tail";
    app->debug.append_text(bytes);
    const auto target = config_dir / "dumps" / "session";
    std::filesystem::create_directories(target.parent_path());
    FileRequest seen;
    // Answers the save dialog with a path that has no extension. The written file gets the
    // request's .log extension, and its folder becomes TraceDir.
    ui.answer_file = [&](const FileRequest& request, bool save) -> std::optional<std::string> {
        EXPECT_TRUE(save);
        seen = request;
        return target.string();
    };
    trigger("&Dump Debug Data");
    EXPECT_EQ(seen.title, "Save debug buffer");
    EXPECT_EQ(seen.type_name, "Log files");
    EXPECT_EQ(seen.extension, ".log");
    EXPECT_EQ(last_text(), "File written");
    std::ifstream in(target.string() + ".log", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);
    EXPECT_EQ(app->settings.text("TraceDir"), target.parent_path().string());

    // Overwriting asks first; Cancel leaves the file alone.
    trigger("&Clear Debug Data");
    trigger("&Dump Debug Data");
    EXPECT_EQ(last_text(), "Buffer is empty");
    app->debug.append_text("second");
    ui.shown_boxes.clear();
    // No answers are queued, so the overwrite question gets Cancel and the file must still hold
    // the first bytes.
    trigger("&Dump Debug Data");
    ASSERT_EQ(ui.shown_boxes.size(), 1u);
    EXPECT_EQ(last_text(), "File already exists, overwrite ?");
    EXPECT_EQ(last_caption(), "File creation");
    std::ifstream again(target.string() + ".log", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), bytes);
}

TEST_F(GuiTest, TestTrackFillsTheList) {
    open_window();
    window->set_view(kViewWaypoints);
    trigger("&Test");
    EXPECT_EQ(app->view_mode, kViewTrackLog);
    const ListModel& model = *window->list_model();
    // 2201 rows, one per second from 10:00:00 to 10:36:40 inclusive: 36 × 60 + 40 = 2200 seconds,
    // plus the first position.
    ASSERT_EQ(model.rowCount(), 2201);
    const QStringList first = row_texts(model, 0);
    EXPECT_EQ(first[0], "1990-01-01");
    EXPECT_EQ(first[1], "10:00:00");
    EXPECT_TRUE(first[2].startsWith("N 60")) << first[2].toStdString();
    EXPECT_TRUE(first[3].startsWith("E 008")) << first[3].toStdString();
    // GPS height starts at 1200 and reads 1201 on the next row. H (B-G) is blank, and the first
    // row's speed cell reads START.
    EXPECT_EQ(first[4], "1200");
    EXPECT_EQ(first[5], "");
    EXPECT_EQ(first[6], "START");
    const QStringList second = row_texts(model, 1);
    EXPECT_EQ(second[1], "10:00:01");
    EXPECT_EQ(second[4], "1201");
    EXPECT_NE(second[6], "START");
    EXPECT_EQ(row_texts(model, 2200)[1], "10:36:40");

    // Turning UTM on changes the same model's columns at once, giving 8, and START moves to index
    // 7. At 60 N, 8 E the zone is 32.
    window->set_utm_display(true);
    const QStringList utm = row_texts(model, 0);
    ASSERT_EQ(utm.size(), 8);
    EXPECT_TRUE(utm[2].startsWith("32")) << utm[2].toStdString();
    EXPECT_EQ(utm[7], "START");
}

TEST_F(GuiTest, ShowTrackNeedsTwoPositions) {
    open_window();
    trigger("&Test");
    window->list_view()->clearSelection();  // the installed track came selected whole
    trigger("Show Trac&k");
    EXPECT_EQ(last_text(), "No positions selected");
    // A single row passes the empty check but fails the two-position check, and no track view is
    // made.
    select_rows(*window->list_view(), 5, 5);
    trigger("Show Trac&k");
    EXPECT_EQ(last_text(), "Less than 2 positions selected");
    EXPECT_EQ(window->track_view(), nullptr);

    trigger("Select &all");
    EXPECT_EQ(app->selected_rows.size(), 2201u);
    trigger("Show Trac&k");
    TrackView* first = window->track_view();
    ASSERT_NE(first, nullptr);
    first->resize(200, 150);
    // Counts pure black pixels after resizing to 200x150; the drawn track must cover more than 200
    // of them.
    const QImage& picture = first->picture();
    int black = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            black += picture.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(black, 200);
    // The best contest courses follow in colour once the view's thread has scored the track.
    for (int i = 0; i < 6000 && !first->scores_shown(); ++i) {  // up to two minutes on a loaded machine
        // qWait runs the event loop, so results from the view's scoring thread can be delivered
        // while this polls.
        QTest::qWait(20);
    }
    ASSERT_TRUE(first->scores_shown());
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The picture is fetched again on each pass so the colour overlay drawn after scoring
            // is seen. A pixel counts as coloured when its red, green and blue differ.
            const QRgb pixel = first->picture().pixel(x, y);
            coloured += qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel) ? 1 : 0;
        }
    }
    EXPECT_GT(coloured, 50);
    trigger("Show Trac&k");
    EXPECT_NE(window->track_view(), nullptr);
    EXPECT_EQ(window->findChildren<TrackView*>().size(), 1);
}

TEST_F(GuiTest, CopyPutsSelectedPositionsOnTheClipboard) {
    open_window();
    trigger("&Test");
    select_rows(*window->list_view(), 10, 12);
    trigger("Copy");
    const QString text = QGuiApplication::clipboard()->text();
    // Lines end in CR LF; SkipEmptyParts drops the empty piece after the last one, so three
    // selected rows give three lines.
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("1990-01-01, 10:00:10, 60.")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith("1990-01-01, 10:00:12, ")) << lines[2].toStdString();
}

TEST_F(GuiTest, StatusLinesShowWhatTheCoreReports) {
    open_window();
    app->ui->set_status("12 positions read");
    app->ui->set_detail("track.igc");
    EXPECT_EQ(window->status_line()->text(), "12 positions read");
    EXPECT_EQ(window->product_line()->text(), "track.igc");
}

}  // namespace
}  // namespace zk::gui::testing
