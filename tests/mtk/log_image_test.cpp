// Decoding of MTK log memory images.
#include <gtest/gtest.h>

#include <cstring>

#include "core/geodesy/units.h"
#include "devices/mtk/mtk_log.h"
#include "sim/mtk/mtk_image.h"
#include "tests/common/test_support.h"

namespace zk::mtk {
namespace {

// Builds a simulated fix for the image generator; latitude and longitude are in thousandths of a
// minute, so 2770000 is 46.1667 degrees, and `valid` false yields a no-fix record.
sim::ServedFix fix(int64_t t, int32_t lat_mm, int32_t lon_mm, int alt, bool valid = true) {
    sim::ServedFix f;
    f.unix_time = t;
    f.latitude_mm = lat_mm;
    f.longitude_mm = lon_mm;
    f.gps_altitude_m = alt;
    f.valid = valid;
    return f;
}

TEST(MtkLogImage, RecordsBecomePositionsAndNoFixRecordsAreSkipped) {
    // Three records: the middle one has no fix, and the last has negative latitude, east longitude
    // and a below-zero altitude, so sign handling in all three fields is checked.
    const sim::MtkImage image = sim::make_mtk_image({fix(631065600, 2770000, -400000, 1000),
                                                     fix(631065601, 2770010, -400010, 1001, false),
                                                     fix(631065602, -2770020, 400020, -12)});
    std::vector<TrackPoint> points;
    const LogParse parsed = parse_log_image(image.bytes, points);
    ASSERT_EQ(parsed.error, 0);
    // The invalid middle record produces no point, so the third record becomes points[1].
    ASSERT_EQ(points.size(), 2U);
    EXPECT_EQ(points[0].time, 0U) << "1970 + 631065600 s is the time base";
    // Only the first kept point opens a segment; the next kept point has flags 0 even though a
    // no-fix record lies between them.
    EXPECT_EQ(points[0].flags, kSegmentStart);
    EXPECT_NEAR(semicircles_to_degrees(points[0].latitude), 2770000 / 60000.0, 1e-7);
    EXPECT_NEAR(semicircles_to_degrees(points[0].longitude), -400000 / 60000.0, 1e-7);
    // Altitude comes out in tenths of a metre: 1000 m gives 10000, and -12 m gives -120 below.
    EXPECT_EQ(points[0].gps_altitude, 10000);
    // 631065602 minus the 631065600 time base is 2; the skipped record does not shift the time.
    EXPECT_EQ(points[1].time, 2U);
    EXPECT_EQ(points[1].flags, 0);
    EXPECT_EQ(points[1].gps_altitude, -120);
}

TEST(MtkLogImage, HeaderMarkersAndDamagedRecords) {
    const std::vector<sim::ServedFix> fixes = sim::fixes_from_igc_file(test::shared_flight("d3p.igc"));
    // Each case damages a freshly built image in one place and names the error and detail code the
    // parser must report; error 0 means the image must still decode fully.
    struct Case {
        const char* name;
        void (*damage)(sim::MtkImage&);
        int error;
        int detail;
    };
    const Case cases[] = {
        {"marker 3F2A", [](sim::MtkImage&) {}, 0, 0},
        {"marker 7F2A", [](sim::MtkImage& m) { m.bytes[507] = 0x7F; }, 0, 0},
        {"other marker", [](sim::MtkImage& m) { sim::corrupt_mtk_header(m, 0); }, kBadHeader, 0},
        {"no BB", [](sim::MtkImage& m) { m.bytes[510] = 0xBA; }, kBadHeader, 0},
        {"word 14 set", [](sim::MtkImage& m) { m.bytes[14] = 1; }, kBadHeader, 0},
        {"checksum", [](sim::MtkImage& m) { sim::corrupt_mtk_record(m, 1, 5); }, kBadData, 3},
        {"no star", [](sim::MtkImage& m) { m.bytes[sim::kMtkHeaderSize + 26] = 0; }, kBadData, 2},
        {"does not fit", [](sim::MtkImage& m) { m.bytes[0] = 0xFE; m.bytes[1] = 0x0F; }, kBadData, 1},
    };
    // A new image is built per case, so damage from one case never carries into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MtkImage image = sim::make_mtk_image(fixes);
        c.damage(image);
        std::vector<TrackPoint> points;
        const LogParse parsed = parse_log_image(image.bytes, points);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.detail, c.detail);
        // Position count is checked only for accepted images; on an error the contents of `points`
        // are not part of the contract tested here.
        if (c.error == 0) {
            EXPECT_EQ(points.size(), fixes.size());
        }
    }
}

// Hand-builds a sector holding one default record, a format-change record and one record in the
// new format, to check that the parser sizes the new record from the format bits.
TEST(MtkLogImage, FormatChangeAndSatelliteListsAreSized) {
    // Time, valid, lat, lon, height, then a special record switching on the
    // satellite list with elevation and SNR.
    std::vector<uint8_t> image(sim::kMtkSectorSize, 0xFF);
    const sim::MtkImage base = sim::make_mtk_image({fix(631065700, 600000, 600000, 500)});
    // Header and first record are taken unchanged from a generated one-fix image, so only the
    // bytes after them are hand-made.
    std::copy(base.bytes.begin(), base.bytes.begin() + sim::kMtkHeaderSize + sim::kMtkRecordSize, image.begin());
    std::size_t at = sim::kMtkHeaderSize + sim::kMtkRecordSize;
    // Bits 0 to 4 select time, valid, latitude, longitude and height; bits 13, 14 and 16 are the
    // satellite-list switches described above.
    const uint32_t format = 0x1F | (1U << 13) | (1U << 14) | (1U << 16);
    // Special record: seven 0xAA bytes, type byte 2, a four-byte argument filled with the format
    // below, then four 0xBB bytes, 16 bytes in all.
    uint8_t special[16] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 2, 0, 0, 0, 0, 0xBB, 0xBB, 0xBB, 0xBB};
    std::memcpy(special + 8, &format, 4);
    std::memcpy(image.data() + at, special, 16);
    at += 16;
    std::vector<uint8_t> record;
    auto add = [&record](const void* p, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        record.insert(record.end(), b, b + n);
    };
    const uint32_t t = 631065701;
    const uint16_t valid = 2;
    const double lat = 10.5, lon = -20.25;
    const float height = 321.0F;
    // Fields are written in format-bit order with host byte layout: 4 + 2 + 8 + 8 + 4 = 26 bytes
    // before the satellite entries.
    add(&t, 4), add(&valid, 2), add(&lat, 8), add(&lon, 8), add(&height, 4);
    for (int sat = 0; sat < 3; ++sat) {
        // Each entry is 8 bytes: id and use are one byte each, then count 3, elevation 45 and SNR
        // 30 as two-byte values; count 3 matches the three entries written.
        const uint8_t entry[8] = {static_cast<uint8_t>(sat + 1), 1, 3, 0, 45, 0, 30, 0};  // id, use, count, ele, snr
        add(entry, 8);
    }
    // The checksum is the XOR of every record byte before the '*' that precedes it.
    uint8_t sum = 0;
    for (const uint8_t b : record) sum ^= b;
    record.push_back('*');
    record.push_back(sum);
    std::copy(record.begin(), record.end(), image.begin() + static_cast<std::ptrdiff_t>(at));

    std::vector<TrackPoint> points;
    ASSERT_EQ(parse_log_image(image, points).error, 0);
    ASSERT_EQ(points.size(), 2U);
    // 631065701 minus the 631065600 time base gives 101 seconds.
    EXPECT_EQ(points[1].time, 101U);
    EXPECT_NEAR(semicircles_to_degrees(points[1].longitude), -20.25, 1e-7);
    // The float height 321.0 m becomes 3210 tenths of a metre, the same unit as in default
    // records.
    EXPECT_EQ(points[1].gps_altitude, 3210);
}

}  // namespace
}  // namespace zk::mtk
