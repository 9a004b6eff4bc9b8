// Naming and creating the output file of a batch download.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/app.h"
#include "app/batch/track_save.h"
#include "core/ui/scripted_ui.h"
#include "tests/batch/temp_folder.h"

namespace zk {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// 6431 days after the 1989-12-31 time base plus 10 hours gives 6431 * 86400 + 36000.
constexpr uint32_t kAugust10th2007 = 555674400;  // 2007-08-10 10:00:00

TEST(TrackSave, DateTokenIsReplacedEverywhere) {
    // The token becomes the YYYYMMDD of the time.
    EXPECT_EQ(replace_date_token("c:\\logs\\$date.kml", kAugust10th2007), "c:\\logs\\20070810.kml");
    // Every "$date" is replaced, while the shorter "$dat" is left alone.
    EXPECT_EQ(replace_date_token("$date/$date-$dat.kml", kAugust10th2007), "20070810/20070810-$dat.kml");
    EXPECT_EQ(replace_date_token("plain.kml", kAugust10th2007), "plain.kml");
    // 255 characters plus "20070810.kml" would be 267, so the result is cut to 260.
    EXPECT_EQ(replace_date_token(std::string(255, 'a') + "$date.kml", kAugust10th2007).size(), 260U);
}

// exit_when_done starts true so the failure test can see it cleared.
struct Fixture {
    ScriptedUi ui;
    App app{ui};
    TempFolder folder;
    Fixture(int window_mode, bool overwrite) {
        app.batch.emplace();
        app.batch->window_mode = window_mode;
        app.batch->overwrite = overwrite ? 1 : 0;
        app.batch->exit_when_done = true;
    }
};

// A hidden window never asks and keeps the file. A normal or minimised window asks and follows the
// answer. /OVERWRITE replaces without asking in any mode.
TEST(TrackSave, ExistingFileRules) {
    const struct {
        const char* name;
        int window_mode;
        bool overwrite;
        int answer;  // to "File already exists, overwrite ?", 0 = must not be asked
        int result;
        const char* content;
    } cases[] = {
        {"hidden keeps the file silently", kWindowHidden, false, 0, kTrackNotSaved, "old"},
        {"shown window asks, Cancel keeps", kWindowNormal, false, kBoxCancel, kTrackNotSaved, "old"},
        {"shown window asks, OK replaces", kWindowMinimised, false, kBoxOk, kTrackSaved, "new"},
        {"OVERWRITE replaces without asking", kWindowHidden, true, 0, kTrackSaved, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.window_mode, c.overwrite);
        const std::string path = f.folder.path("out.kml");
        // The old text is longer than "new", so a replacement that did not truncate would show
        // leftover bytes.
        write_file(path, "old-and-longer");
        // ScriptedUi answers message boxes from box_answers in order; with no answer queued, any
        // box would break the "not asked" check below.
        if (c.answer != 0) f.ui.box_answers.push_back(c.answer);
        EXPECT_EQ(write_batch_file(f.app, path, "new"), c.result);
        EXPECT_EQ(read_file(path), c.result == kTrackSaved ? "new" : "old-and-longer");
        if (c.answer != 0) {
            ASSERT_EQ(f.ui.boxes.size(), 1U);
            EXPECT_EQ(f.ui.boxes[0].text, "File already exists, overwrite ?");
            EXPECT_EQ(f.ui.boxes[0].caption, "File creation");
        } else {
            EXPECT_TRUE(f.ui.boxes.empty());
        }
    }
}

// Creating a file in a folder that does not exist fails. The batch then falls back to an
// interactive window: exit_when_done is cleared, the window stays normal, and the track log view
// is refreshed once.
TEST(TrackSave, CreationFailureShowsTheWindowAndKeepsTheProgramOpen) {
    Fixture f(kWindowNormal, false);
    EXPECT_EQ(write_batch_file(f.app, f.folder.path("missing/out.kml"), "x"), kTrackSaveFailed);
    ASSERT_EQ(f.ui.boxes.size(), 1U);
    EXPECT_EQ(f.ui.boxes[0].caption, "Error opening file");
    EXPECT_FALSE(f.app.batch->exit_when_done);
    EXPECT_EQ(f.app.batch->window_mode, kWindowNormal);
    EXPECT_EQ(f.ui.refreshed_views, std::vector<int>{kViewTrackLog});
}

TEST(TrackSave, SavesTheTrackUnderItsDate) {
    Fixture f(kWindowHidden, false);
    // With no_split set, all three points go to one file named from the date of the track's time.
    f.app.batch->no_split = 1;
    f.app.batch->file_name = f.folder.path("$date.txt");
    for (uint32_t i = 0; i < 3; ++i) {
        f.app.track.points.push_back(TrackPoint{0, kAugust10th2007 + i, 0, 0, 0, 0, 0.0F});
    }
    // A formatter receives the points to write, fills bytes with the file's contents, and returns
    // 0 when it succeeds.
    const TrackFormatter count_lines = [](App&, std::span<const TrackPoint> points, std::string& bytes) {
        bytes = std::to_string(points.size()) + " points\n";
        return 0;
    };
    ASSERT_EQ(save_batch_track(f.app, count_lines), kTrackSaved);
    EXPECT_EQ(read_file(f.folder.path("20070810.txt")), "3 points\n");
    EXPECT_EQ(f.ui.last_status(), "3 positions written");
    EXPECT_EQ(f.ui.details.back(), f.folder.path("20070810.txt"));
    EXPECT_EQ(f.app.track.saved, 1);
}

// An empty track stops before formatting and before the file is opened, even with overwrite set,
// and reports "No positions".
TEST(TrackSave, EmptyTrackSavesNothing) {
    Fixture f(kWindowNormal, true);
    f.app.batch->file_name = f.folder.path("x.kml");
    const TrackFormatter never = [](App&, std::span<const TrackPoint>, std::string&) {
        ADD_FAILURE() << "nothing to format";
        return 0;
    };
    EXPECT_EQ(save_batch_track(f.app, never), kTrackNotSaved);
    EXPECT_EQ(f.ui.last_box_text(), "No positions");
    EXPECT_EQ(f.ui.boxes.back().caption, "Download track log");
    EXPECT_FALSE(std::filesystem::exists(f.folder.path("x.kml")));
}

}  // namespace
}  // namespace zk
