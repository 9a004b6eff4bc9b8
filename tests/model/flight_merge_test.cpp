// Flights read one by one join into one track in time order.
#include <gtest/gtest.h>

#include "core/model/flight_merge.h"

namespace zk {
namespace {

std::vector<TrackPoint> flight(uint32_t from, uint32_t to) {
    std::vector<TrackPoint> points;
    for (uint32_t t = from; t <= to; ++t) {
        TrackPoint p;
        p.time = t;
        p.flags = t == from ? kSegmentStart : 0;
        points.push_back(p);
    }
    return points;
}

std::vector<uint32_t> times(const std::vector<TrackPoint>& points) {
    std::vector<uint32_t> out;
    for (const TrackPoint& p : points) out.push_back(p.time);
    return out;
}

TEST(FlightMerge, JoinsByTimeAndRefusesOverlaps) {
    std::vector<TrackPoint> merged;
    EXPECT_TRUE(merge_flight(merged, flight(10, 12)));
    EXPECT_TRUE(merge_flight(merged, {}));  // an empty flight changes nothing
    EXPECT_TRUE(merge_flight(merged, flight(20, 21)));
    EXPECT_TRUE(merge_flight(merged, flight(1, 2)));
    EXPECT_EQ(times(merged), (std::vector<uint32_t>{1, 2, 10, 11, 12, 20, 21}));
    // The joints continue the segment; the first position keeps its mark.
    EXPECT_TRUE(merged[0].segment_start());
    EXPECT_FALSE(merged[2].segment_start());
    EXPECT_FALSE(merged[5].segment_start());

    const std::vector<TrackPoint> before = merged;
    std::vector<TrackPoint> overlapping = flight(11, 15);
    EXPECT_FALSE(merge_flight(merged, std::move(overlapping)));
    EXPECT_EQ(times(merged), times(before));
    EXPECT_EQ(overlapping.size(), 5U);  // left to the caller for its message
}

TEST(FlightMerge, KeepsTheJointMarksWhenAsked) {
    std::vector<TrackPoint> merged = flight(10, 12);
    EXPECT_TRUE(merge_flight(merged, flight(20, 21), true));
    EXPECT_TRUE(merge_flight(merged, flight(1, 2), true));
    EXPECT_TRUE(merged[0].segment_start());
    EXPECT_TRUE(merged[2].segment_start());
    EXPECT_TRUE(merged[5].segment_start());
}

}  // namespace
}  // namespace zk
