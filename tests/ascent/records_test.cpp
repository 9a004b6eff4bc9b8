// Ascent records on their own: coordinates, the track log stream, the list.
#include <gtest/gtest.h>

#include <cmath>

#include "devices/ascent/ascent_records.h"
#include "sim/ascent/ascent_instrument.h"

namespace zk::ascent {
namespace {

TEST(AscentRecords, CoordinatesInTenThousandthsOfAMinute) {
    // 4612 splits into 46 degrees and 12 minutes, and 3450 is ten-thousandths of a minute: 46 ×
    // 600000 + 12 × 10000 + 3450 = 27723450, then scaled by the factor shown.
    EXPECT_EQ(coordinate(4612, 3450, false), static_cast<int32_t>(std::llround(27723450 * 19.88410785185)));
    // The flag only flips the sign.
    EXPECT_EQ(coordinate(4612, 3450, true), -coordinate(4612, 3450, false));
    EXPECT_EQ(coordinate(0, 0, false), 0);
}

TEST(AscentRecords, TrackLogStream) {
    // Header and time records begin with 0xFE and location records with 0xFB or 0xF8; they are 9,
    // 7 and 13 bytes long.
    const std::vector<uint8_t> header = {0xFE, 0, 7, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> time = {0xFE, 10, 20, 30, 6, 3, 21};
    // South and east: bit 0 set, bit 1 set.
    const std::vector<uint8_t> location = {0xFB, 0x12, 0x04, 0x0D, 0x7A, 0x02, 0x26, 0x00, 0x10, 0xFF, 0x9C, 0, 0};
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::vector<TrackPoint> points;
    // decode_track_log returns nullptr on success and an error text otherwise.
    ASSERT_EQ(decode_track_log(join({header, location, time, location, location}), points), nullptr);
    ASSERT_EQ(points.size(), 2U);  // the location before the time record is skipped
    // The first point after a time record gets flag 1 and the next gets 0, and each further
    // location adds one second.
    EXPECT_EQ(points[0].flags, 1U);
    EXPECT_EQ(points[1].flags, 0U);
    EXPECT_EQ(points[1].time, points[0].time + 1);
    EXPECT_EQ(points[0].latitude, coordinate(0x1204, 0x0D7A, true));
    EXPECT_EQ(points[0].longitude, coordinate(0x0226, 0x0010, false));
    EXPECT_EQ(points[0].gps_altitude, -100 * 10);

    struct Case {
        std::vector<uint8_t> data;
        const char* error;
    };
    const Case cases[] = {
        {{0xFE, 0, 7}, "Incomplete Log data flash header"},
        {join({{0xFD, 0, 7, 0, 0, 0, 0, 0, 0}}), "Incomplete Log data flash header"},
        {join({header, {0xFE, 10, 20}}), "Truncated time record"},
        {join({header, time, {0xF8, 1, 2}}), "Truncated location record"},
        {join({header, time, {0x77}}), "Bad Log data record type"},
        {join({header, time, {0xF8, 0xFF, 0xFF, 0, 0, 0x02, 0x26, 0, 0, 0, 0, 0, 0}}), "Bad position in location record"},
        {join({header, time, {0xF8, 0x12, 0x34, 0, 0, 0x02, 0x26, 0, 0, 0, 0, 0, 0}}), "Bad position in location record"},
    };
    for (const Case& c : cases) {
        points.clear();
        const char* error = decode_track_log(c.data, points);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, c.error);
    }
}

TEST(AscentRecords, TrackListRecords) {
    std::vector<ListedTrack> tracks;
    // A list of two zero bytes holds no tracks.
    EXPECT_EQ(parse_track_list(std::vector<uint8_t>{0, 0}, tracks), 0);
    sim::AscentTrack t;
    t.id = 0x0102;
    sim::DegreeFix f;
    f.time = 1000000000;
    t.fixes.assign(600, f);
    ASSERT_EQ(parse_track_list(sim::ascent_track_list({t, t}), tracks), 2);
    ASSERT_EQ(tracks.size(), 2U);
    EXPECT_EQ(tracks[0].id, 0x0102);
    // The listed start is rounded down to a whole minute.
    EXPECT_EQ(tracks[0].start, 1000000000U - 1000000000U % 60);
    // All 600 fixes share one time yet list a duration of 600, so the duration follows the fix
    // count, not the time span.
    EXPECT_EQ(tracks[0].duration, 600U);
}

}  // namespace
}  // namespace zk::ascent
