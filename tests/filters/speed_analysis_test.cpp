/*
 * Tests speed_analysis_filter on synthetic northbound tracks, some with one position pushed
 * kilometres east to form a spike. Each test builds its expected vector first, either as an
 * unchanged copy or with without(). It then compares both the returned count of kept positions and
 * the vector left behind. The cases expect a 19-position track to pass untouched, a single spike
 * to be dropped wherever it sits, tracks lacking ten slow legs to be rejected with 0, and only
 * kSegmentStart to remain in any flag word.
 */
#include "analysis/filters/speed_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/filters/track_builder.h"

namespace zk {
namespace {

using test::add_spike;
using test::straight_track;

// Copies the positions whose index is not listed, keeping their order; listed indices past the end
// are ignored.
std::vector<TrackPoint> without(std::vector<TrackPoint> track, std::initializer_list<int> indices) {
    std::vector<TrackPoint> out;
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (std::find(indices.begin(), indices.end(), static_cast<int>(i)) == indices.end()) {
            out.push_back(track[i]);
        }
    }
    return out;
}

// The same spike at index 12 is ignored on 19 positions but removed on 20, so the count goes from
// 20 to 19.
TEST(SpeedAnalysis, NineteenPositionsPassTwentyAreAnalysed) {
    auto short_track = straight_track(19, 10.0);
    add_spike(short_track, 12, 50.0);
    const auto original = short_track;
    EXPECT_EQ(speed_analysis_filter(short_track), 19);
    EXPECT_EQ(short_track, original);

    auto track = straight_track(20, 10.0);
    add_spike(track, 12, 50.0);
    const auto expected = without(track, {12});
    EXPECT_EQ(speed_analysis_filter(track), 19);
    EXPECT_EQ(track, expected);
}

TEST(SpeedAnalysis, SpikeIsDroppedAndEverythingElseKept) {
    struct Case {
        const char* name;
        int size;
        int spike;
    };
    const Case cases[] = {
        {"middle of a long track", 600, 300},
        {"before the anchor", 100, 3},
        {"first position", 100, 0},
        {"last position", 100, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = straight_track(c.size, 12.0);
        add_spike(track, c.spike, 50.0);
        const auto expected = without(track, {c.spike});
        EXPECT_EQ(speed_analysis_filter(track), c.size - 1);
        EXPECT_EQ(track, expected);  // flag words are clean again
    }
}

// A track whose legs are all too fast returns 0 and is left empty.
TEST(SpeedAnalysis, TrackWithoutTenSlowLegsIsRejected) {
    // Every leg at 1 km/s.
    auto fast = straight_track(40, 1000.0);
    EXPECT_EQ(speed_analysis_filter(fast), 0);
    EXPECT_TRUE(fast.empty());

    // Every fourth position far off: the slow runs are only three legs long.
    auto jumpy = straight_track(40, 10.0);
    // Spikes land on indices 3, 7, ..., 39, ten in all.
    for (int i = 3; i < 40; i += 4) {
        add_spike(jumpy, i, 50.0);
    }
    EXPECT_EQ(speed_analysis_filter(jumpy), 0);
}

// Position 15 repeats 14 and position 20 takes position 5's time; neither counts as a spike, so
// all 30 positions stay unchanged.
TEST(SpeedAnalysis, StandingStillAndBackwardStepsCountAsSlow) {
    auto track = straight_track(30, 10.0);
    track[15] = track[14];  // same time, same place
    track[20].time = track[5].time;  // a step back in time, far from its neighbours in time
    const auto original = track;
    EXPECT_EQ(speed_analysis_filter(track), 30);
    EXPECT_EQ(track, original);
}

// After the spike at 20 is removed, position 7 still holds kSegmentStart and no position keeps any
// other bit.
TEST(SpeedAnalysis, SegmentFlagSurvives) {
    auto track = straight_track(30, 10.0);
    track[7].flags = kSegmentStart;
    add_spike(track, 20, 80.0);
    EXPECT_EQ(speed_analysis_filter(track), 29);
    EXPECT_EQ(track[7].flags, kSegmentStart);
    for (const TrackPoint& p : track) {
        EXPECT_EQ(p.flags & ~kSegmentStart, 0);
    }
}

}  // namespace
}  // namespace zk
