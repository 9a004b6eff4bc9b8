/*
 * Checks that apply_download_filters removes points only when DownloadFilter is on, runs each
 * ticked filter against a track that has one planted fault per filter, and reports the total loss
 * in a single Info box captioned "Analyze track". Each case builds its own ScriptedUi and App, so
 * settings and boxes never carry over from one case to the next.
 */
#include "analysis/filters/download_filters.h"

#include <gtest/gtest.h>

#include "core/app/app.h"
#include "core/ui/scripted_ui.h"
#include "tests/filters/track_builder.h"

namespace zk {
namespace {

// 60 positions at 10 m/s, one 50 km spike, one step back in time, one 20 m/s climb.
std::vector<TrackPoint> dirty_track() {
    auto track = test::straight_track(60, 10.0);
    test::add_spike(track, 30, 50.0);
    // Giving position 10 the time of position 8 puts it behind position 9; this is the one fault
    // the timestamp filter is expected to remove.
    track[10].time = track[8].time;
    track[45].gps_altitude += 200;
    return track;
}

struct DownloadCase {
    const char* name;
    int download, timestamps, vario, speed;
    std::size_t remaining;
    const char* box;  // "" when none
};

TEST(DownloadFilters, RunTheTickedFiltersAndReportTheLoss) {
    // Each filter removes exactly its own fault, so with all three ticked 60 - 3 = 57 remain. With
    // DownloadFilter at 0, nothing runs even though the other settings are ticked.
    const DownloadCase cases[] = {
        {"switched off", 0, 1, 5, 1, 60, ""},
        {"nothing ticked", 1, 0, 0, 0, 60, ""},
        {"timestamps", 1, 1, 0, 0, 59, "1 points removed by filter(s)"},
        {"vario", 1, 0, 5, 0, 59, "1 points removed by filter(s)"},
        {"speed", 1, 0, 0, 1, 59, "1 points removed by filter(s)"},
        {"all three", 1, 1, 5, 1, 57, "3 points removed by filter(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        App app(ui);
        app.settings.set_number("DownloadFilter", c.download);
        app.settings.set_number("TimestampFilter", c.timestamps);
        app.settings.set_number("VarioFilter", c.vario);
        app.settings.set_number("LogFilter", c.speed);
        auto track = dirty_track();
        apply_download_filters(app, track);
        EXPECT_EQ(track.size(), c.remaining);
        // An empty expected text means no box at all may appear; otherwise exactly one is
        // required, so indexing boxes[0] is guarded by the ASSERT.
        if (*c.box == '\0') {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            ASSERT_EQ(ui.boxes.size(), 1U);
            EXPECT_EQ(ui.boxes[0].kind, BoxKind::Info);
            EXPECT_EQ(ui.boxes[0].text, c.box);
            EXPECT_EQ(ui.boxes[0].caption, "Analyze track");
        }
    }
}

}  // namespace
}  // namespace zk
