/*
 * Tests count_time_reversals and remove_bad_timestamps on tracks built from bare timestamps. For
 * each case the reversal count and first index are checked. The removal result is then compared
 * position by position with the copy taken before the call, and a second count over that result
 * must find nothing.
 */
#include "core/model/time_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace zk {
namespace {

std::vector<TrackPoint> with_times(const std::vector<uint32_t>& times) {
    std::vector<TrackPoint> points;
    for (const uint32_t t : times) {
        TrackPoint p;
        p.time = t;
        // Latitude holds the index, so positions with equal times still compare unequal.
        p.latitude = static_cast<int32_t>(points.size());  // tells equal times apart
        points.push_back(p);
    }
    return points;
}

struct TimeOrderCase {
    const char* name;
    std::vector<uint32_t> times;
    int reversals;
    int first;  // -1: none
    std::vector<int> kept;  // indices that survive removal
};

TEST(TimeOrder, CountsReversalsAndRemovesThem) {
    // In {5, 3, 4, 6} both 3 and 4 lie below the latest time 5: that is two reversals, the first
    // at index 1, and only 5 and 6 stay. Equal times and a return to the latest time are kept.
    const std::vector<TimeOrderCase> cases = {
        {"empty", {}, 0, -1, {}},
        {"single", {7}, 0, -1, {0}},
        {"ordered", {1, 2, 3}, 0, -1, {0, 1, 2}},
        {"equal timestamps stay", {1, 1, 2, 2}, 0, -1, {0, 1, 2, 3}},
        {"dip below the latest", {5, 3, 4, 6}, 2, 1, {0, 3}},
        {"two separate dips", {5, 6, 3, 7, 4}, 2, 2, {0, 1, 3}},
        {"first position late", {9, 1, 2, 3}, 3, 1, {0}},
        {"back to the latest time is kept", {4, 2, 4, 5}, 1, 1, {0, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto points = with_times(c.times);
        int first = -1;
        EXPECT_EQ(count_time_reversals(points, first), c.reversals);
        EXPECT_EQ(first, c.first);

        const auto original = points;
        // Returns the number of positions kept.
        EXPECT_EQ(remove_bad_timestamps(points), static_cast<int>(c.kept.size()));
        ASSERT_EQ(points.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(points[i], original[static_cast<std::size_t>(c.kept[i])]);
        }
        int unused = -1;
        EXPECT_EQ(count_time_reversals(points, unused), 0);
    }
}

}  // namespace
}  // namespace zk
