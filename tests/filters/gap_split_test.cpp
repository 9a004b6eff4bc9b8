/*
 * Tests find_track_parts, which cuts a track into inclusive index ranges at pauses longer than the
 * gap time and at segment-start flags. It also tests split_track_by_gaps and
 * copy_selected_positions, which ask through ScriptedUi which part or parts to keep. Dialog
 * answers are queued on the ScriptedUi before each call, and every request the code makes is
 * recorded there for checking afterwards.
 */
#include "analysis/filters/gap_split.h"

#include <gtest/gtest.h>

#include "analysis/filters/selection.h"
#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/ui/scripted_ui.h"
#include "tests/filters/track_builder.h"

namespace zk {
namespace {

std::vector<TrackPoint> with_times(const std::vector<uint32_t>& times, const std::vector<int>& segment_starts = {}) {
    std::vector<TrackPoint> points;
    for (const uint32_t t : times) {
        TrackPoint p;
        p.time = t;
        // The latitude is set to the index only so that every point differs and point equality can
        // tell positions apart.
        p.latitude = static_cast<int32_t>(points.size());
        points.push_back(p);
    }
    for (const int i : segment_starts) {
        points[static_cast<std::size_t>(i)].flags = kSegmentStart;
    }
    return points;
}

struct PartsCase {
    const char* name;
    std::vector<uint32_t> times;
    std::vector<int> segment_starts;
    // Expected parts as inclusive {first, last} index pairs.
    std::vector<std::pair<int, int>> parts;
};

TEST(GapSplit, FindsPartsAtPausesAndSegmentStarts) {
    // A pause splits only when it is longer than the gap: 1201 - 1 = 1200 stays whole, while 1202
    // - 1 = 1201 splits. After a backward step the gap counts from the latest time seen: in 0,
    // 1000, 10, 2100 the check is 2100 - 1000 = 1100, so nothing splits, but 2300 - 1000 = 1300
    // does. A segment flag on a backward step starts no part.
    const std::vector<PartsCase> cases = {
        {"one position", {0}, {}, {{0, 0}}},
        {"pause of exactly the gap time", {0, 1, 1201}, {}, {{0, 2}}},
        {"pause one second longer", {0, 1, 1202}, {}, {{0, 1}, {2, 2}}},
        {"segment start", {0, 1, 2, 3}, {2}, {{0, 1}, {2, 3}}},
        {"segment start at a backward step is ignored", {0, 10, 5, 11}, {2}, {{0, 3}}},
        {"the gap counts from the latest time", {0, 1000, 10, 2100}, {}, {{0, 3}}},
        {"a late position after a backward step", {0, 1000, 10, 2300}, {}, {{0, 2}, {3, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackPartTable table;
        find_track_parts(with_times(c.times, c.segment_starts), 1200, table);
        ASSERT_EQ(table.count, static_cast<int>(c.parts.size()));
        for (int k = 0; k < table.count; ++k) {
            EXPECT_EQ(table.parts[k].first, c.parts[static_cast<std::size_t>(k)].first);
            EXPECT_EQ(table.parts[k].last, c.parts[static_cast<std::size_t>(k)].second);
        }
    }
}

TEST(GapSplit, AtMostOneHundredPartsTheLastRunsToTheEnd) {
    std::vector<uint32_t> times;
    // Builds 151 groups of three points, 10000 s apart, so 151 parts would be found without a cap.
    // The table holds kMaxTrackParts, and its last part runs from 99 * 3 = 297 to the final index
    // 452.
    for (int pause = 0; pause <= 150; ++pause) {
        for (int i = 0; i < 3; ++i) {
            times.push_back(static_cast<uint32_t>(pause * 10000 + i));
        }
    }
    TrackPartTable table;
    find_track_parts(with_times(times), 1200, table);
    ASSERT_EQ(table.count, kMaxTrackParts);
    EXPECT_EQ(table.parts[98].first, 98 * 3);
    EXPECT_EQ(table.parts[98].last, 98 * 3 + 2);
    EXPECT_EQ(table.parts[99].first, 99 * 3);
    EXPECT_EQ(table.parts[99].last, static_cast<int>(times.size()) - 1);
}

class SplitDialog : public ::testing::Test {
protected:
    SplitDialog() {
        // 2025-06-01 10:00:00, ten minutes, a 25-minute pause, then an hour and a bit.
        SystemTime date{};
        date.year = 2025;
        date.month = 6;
        date.day = 1;
        date.hour = 10;
        start_ = timestamp_from_date(date);
        // The first part has 11 points, one every 60 s from 0 to 600. Then comes a 1500-s pause,
        // followed by points every 5 s from 2100 to 5825. That second part starts at 10:35:00 and
        // lasts 3725 s, which is 1:02:05.
        for (uint32_t t = 0; t <= 600; t += 60) {
            track_.push_back(test::at(start_ + t, 47.0, 8.0));
        }
        for (uint32_t t = 2100; t <= 2100 + 3725; t += 5) {
            track_.push_back(test::at(start_ + t, 47.0, 8.0));
        }
        first_part_size_ = 11;
    }

    ScriptedUi ui_;
    App app_{ui_};
    std::vector<TrackPoint> track_;
    uint32_t start_ = 0;
    int first_part_size_ = 0;
};

TEST_F(SplitDialog, ShowsPartsLatestFirstAndKeepsTheChosenOne) {
    // Row 0 is the later part, because rows are listed latest first; keeping it leaves every point
    // after the first 11.
    ui_.split_log_answers.push_back({true, {0}});
    auto points = track_;
    const int count = split_track_by_gaps(app_, points);

    ASSERT_EQ(ui_.split_log_requests.size(), 1U);
    const SplitLogRequest& request = ui_.split_log_requests[0];
    EXPECT_EQ(request.title, "Split track (COM1)");
    EXPECT_EQ(request.text, "The track contains several parts.\nSelect the part(s) to save.");
    ASSERT_EQ(request.rows.size(), 2U);
    EXPECT_EQ(request.rows[0], "01-06-2025   10:35:00   1:02:05");
    EXPECT_EQ(request.rows[1], "01-06-2025   10:00:00   0:10:00");

    EXPECT_EQ(count, static_cast<int>(track_.size()) - first_part_size_);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(points.front(), track_[static_cast<std::size_t>(first_part_size_)]);
    EXPECT_EQ(points.back(), track_.back());
}

TEST_F(SplitDialog, AnswersOtherThanOneRow) {
    struct Case {
        const char* name;
        SplitLogAnswer answer;
        std::size_t expected;
    };
    // Both rows, or OK with no row, keep the whole track; row 1 keeps only the earlier 11 points;
    // cancel returns 0 and empties the points.
    const Case cases[] = {
        {"both rows keep everything", {true, {1, 0}}, track_.size()},
        {"OK without a row keeps everything", {true, {}}, track_.size()},
        {"earlier part", {true, {1}}, static_cast<std::size_t>(first_part_size_)},
        {"cancel empties", {false, {}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.split_log_answers.push_back(c.answer);
        auto points = track_;
        EXPECT_EQ(split_track_by_gaps(app_, points), static_cast<int>(c.expected));
        EXPECT_EQ(points.size(), c.expected);
        // Every non-empty answer here includes the earlier part, so the first kept point is always
        // the track's first.
        if (c.expected > 0) {
            EXPECT_EQ(points.front(), track_.front());
        }
    }
}

TEST_F(SplitDialog, TitleNamesTheInstrument) {
    app_.track.instrument_name = "Flytec";
    app_.settings.set_text("PortName", "COM3");
    auto points = track_;
    split_track_by_gaps(app_, points);
    ASSERT_EQ(ui_.split_log_requests.size(), 1U);
    // With an instrument name set, the title lists the port and then the name; the first test had
    // no name and showed only the port.
    EXPECT_EQ(ui_.split_log_requests[0].title, "Split track (COM3, Flytec)");
}

TEST_F(SplitDialog, NoSplitBatchAndLongGapTimeAskNothing) {
    app_.batch.emplace();
    app_.batch->no_split = 1;
    auto points = track_;
    EXPECT_EQ(split_track_by_gaps(app_, points), static_cast<int>(track_.size()));

    app_.batch.reset();
    // A gap time of 1500 equals the 1500-s pause, and a pause that is not longer than the gap does
    // not split, so the track is one part and nothing is asked.
    app_.settings.set_number("TrackGapTime", 1500);
    EXPECT_EQ(split_track_by_gaps(app_, points), static_cast<int>(track_.size()));
    EXPECT_TRUE(ui_.split_log_requests.empty());
}

TEST_F(SplitDialog, SelectionCopyTakesTheListRowsThenSplits) {
    app_.track.points = track_;
    std::vector<TrackPoint> out;
    // With no selected rows nothing is copied and 0 is returned.
    EXPECT_EQ(copy_selected_positions(app_, out), 0);  // nothing selected

    app_.selected_rows = {2, 3, 4};
    // Rows 2 to 4 all lie in the first part, so they are copied as they are and no split dialog is
    // shown.
    EXPECT_EQ(copy_selected_positions(app_, out), 3);
    EXPECT_EQ(out, (std::vector<TrackPoint>{app_.track.points[2], app_.track.points[3], app_.track.points[4]}));
    EXPECT_TRUE(ui_.split_log_requests.empty());

    // Row 20 lies in the second part, which starts at index 11, so the selection spans the pause
    // and the split dialog is requested.
    app_.selected_rows = {0, 20};  // across the pause: asks, the user cancels
    EXPECT_EQ(copy_selected_positions(app_, out), 0);
    EXPECT_EQ(ui_.split_log_requests.size(), 1U);
}

}  // namespace
}  // namespace zk
