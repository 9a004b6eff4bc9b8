// The Graviter identity answer, the dump check and the block chain decoder on
// memories built by the emulator's independent encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "core/geodesy/units.h"
#include "devices/graviter/identity_parser.h"
#include "devices/graviter/memory_dump.h"
#include "sim/graviter/graviter_instrument.h"
#include "tests/common/test_support.h"

namespace zk::graviter {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Feeds every byte and returns only what the last byte's feed reported, so true means the parser
// finished exactly at the end of the text.
bool feed(IdentityParser& p, std::string_view text) {
    bool done = false;
    for (const char c : text) done = p.feed(static_cast<uint8_t>(c));
    return done;
}

TEST(GraviterIdentity, FiveWordsEndedByLineFeed) {
    IdentityParser p;
    // Words are 1-based and separated by runs of spaces; leading spaces are skipped, and the line
    // feed after the fifth word ends the answer.
    EXPECT_TRUE(feed(p, "  GRV   GT-2 1.07 OWNER\rX 5\r\n"));
    EXPECT_EQ(p.word(2), "GT-2");
    EXPECT_EQ(p.word(4), "OWNER\rX");  // CR inside words 1..4 is an ordinary character
    p.reset();
    // Five words without a line feed are not yet complete; the line feed alone, fed later,
    // completes them.
    EXPECT_FALSE(feed(p, "A B C D E"));
    EXPECT_TRUE(feed(p, "\n"));
    p.reset();
    // The 25-character second word is kept as its first 20 characters.
    EXPECT_TRUE(feed(p, "A 0123456789012345678901234 C D E\n"));
    EXPECT_EQ(p.word(2), "01234567890123456789");
}

// A memory image laid out as the program stores a received dump.
std::vector<uint8_t> dump_buffer(const sim::GraviterMemory& memory, std::size_t& received, uint8_t checksum_xor = 0) {
    // Layout from kDumpFirstIndex: 'y', the memory bytes from kFirstPointerAddress through
    // last_address, '*', their XOR checksum, then CR LF; received counts every byte from the 'y'
    // through the LF.
    std::vector<uint8_t> buffer(kDumpBufferSize, 0);
    std::size_t i = kDumpFirstIndex;
    buffer[i++] = 'y';
    uint8_t sum = 0;
    for (uint32_t a = kFirstPointerAddress; a <= memory.last_address; ++a) {
        buffer[i++] = memory.bytes[a];
        sum ^= memory.bytes[a];
    }
    buffer[i++] = '*';
    // checksum_xor lets a test corrupt the checksum; 0x40 flips one bit of it.
    buffer[i++] = sum ^ checksum_xor;
    buffer[i++] = '\r';
    buffer[i++] = '\n';
    received = i - kDumpFirstIndex;
    return buffer;
}

std::vector<sim::DegreeFix> flight(const char* name) {
    return sim::igc_degree_fixes(test::read_file(test::shared_flight(name)));
}

TEST(GraviterDump, TheCheckFindsShortBadlyFramedAndWrongChecksumDumps) {
    sim::GraviterConfig config;
    config.flights.push_back(flight("marcourt.igc"));
    const sim::GraviterMemory memory = sim::build_graviter_memory(config);
    std::size_t received = 0;
    std::vector<uint8_t> buffer = dump_buffer(memory, received);
    // Codes: 0 for a good dump, 1 when only 20 bytes arrived, 2 when the final line feed is
    // missing, 3 for a wrong checksum.
    EXPECT_EQ(check_dump(buffer, received), 0);
    EXPECT_EQ(check_dump(buffer, 20), 1);
    EXPECT_EQ(check_dump(buffer, received - 1), 2);
    buffer = dump_buffer(memory, received, 0x40);
    EXPECT_EQ(check_dump(buffer, received), 3);
}

TEST(GraviterDump, DecodesEachBlockAsASegmentWithinFloatPrecision) {
    const std::vector<sim::DegreeFix> fixes = flight("d3p.igc");
    for (const uint32_t first_block : {1700U, 131071U - 3000U}) {  // the second wraps round the ring
        SCOPED_TRACE(first_block);
        sim::GraviterConfig config;
        config.flights.push_back(fixes);
        // 300 records per block makes points 0, 300, 600 and so on the block starts that carry
        // flag 1.
        config.records_per_block = 300;
        config.first_block = first_block;
        config.extra_empty_blocks = true;
        std::size_t received = 0;
        const std::vector<uint8_t> buffer = dump_buffer(sim::build_graviter_memory(config), received);
        ASSERT_EQ(check_dump(buffer, received), 0);
        std::vector<TrackPoint> points;
        int notices = 0;
        ASSERT_EQ(decode_memory(buffer, points, [&](const BlockStart& s) {
                      ++notices;
                      EXPECT_EQ(s.year, 2021);
                      EXPECT_EQ(s.hour, 10);
                  }),
                  0);
        EXPECT_EQ(notices, 1);  // the type 3 block without records; the type 2 block is skipped silently
        ASSERT_EQ(points.size(), fixes.size());
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            EXPECT_EQ(points[i].time, fixes[i].time) << i;
            EXPECT_EQ(points[i].flags, i % 300 == 0 ? 1U : 0U) << i;
            // Altitudes come back as ten times the fix's GNSS altitude, and pressure altitude
            // stays 0.
            EXPECT_EQ(points[i].gps_altitude, fixes[i].gnss_altitude * 10) << i;
            EXPECT_EQ(points[i].pressure_altitude, 0);
            EXPECT_NEAR(semicircles_to_radians(points[i].latitude), fixes[i].latitude * kDegToRad, 2e-7) << i;
            EXPECT_NEAR(semicircles_to_radians(points[i].longitude), fixes[i].longitude * kDegToRad, 2e-7) << i;
        }
    }
}

TEST(GraviterDump, BrokenMemoriesGiveTheirCodesAndNeverHang) {
    sim::GraviterConfig config;
    config.flights.push_back(flight("marcourt.igc"));
    config.records_per_block = 40;
    std::vector<TrackPoint> points;
    // Builds the dump for a memory and decodes it into the shared points vector, cleared first, so
    // points holds only the last decode's result.
    auto decode = [&](const sim::GraviterMemory& memory) {
        std::size_t received = 0;
        const std::vector<uint8_t> buffer = dump_buffer(memory, received);
        points.clear();
        return decode_memory(buffer, points, [](const BlockStart&) {});
    };
    sim::GraviterMemory memory = sim::build_graviter_memory(config);
    EXPECT_EQ(decode(memory), 0);
    // Point count of the intact memory, compared at the end with what an outside chain leaves.
    const std::size_t all = points.size();

    sim::GraviterMemory empty = memory;
    // 0xFF in the three bytes just below address 1700 decodes as success with no points.
    empty.bytes[1697] = empty.bytes[1698] = empty.bytes[1699] = 0xFF;
    EXPECT_EQ(decode(empty), 0);
    EXPECT_TRUE(points.empty());

    sim::GraviterMemory outside_first = memory;
    // Writing 0x10, 0, 0 into the same bytes gives code 4 instead.
    outside_first.bytes[1699] = 0x10;
    outside_first.bytes[1698] = outside_first.bytes[1697] = 0;
    EXPECT_EQ(decode(outside_first), 4);

    sim::GraviterMemory bad_day = memory;
    // The next checks each change one byte counted from address 1700 and expect the decoder's
    // specific code: 12 here and 18 below.
    bad_day.bytes[1700 + 3] = 32;
    EXPECT_EQ(decode(bad_day), 12);

    sim::GraviterMemory bad_type = memory;
    bad_type.bytes[1700 + 3 + 7] = 4;
    EXPECT_EQ(decode(bad_type), 18);

    sim::GraviterMemory too_many_records = memory;
    too_many_records.bytes[1700 + 3 + 8] = 0x7F;  // far more records than the block holds
    const int code = decode(too_many_records);
    // Only a code from 20 to 37 is required here, not an exact one.
    EXPECT_GE(code, 20);
    EXPECT_LE(code, 37);

    // The emulator rebuilds the memory with a broken chain, and decoding must still return rather
    // than loop.
    config.chain = sim::GraviterConfig::Chain::Loop;
    EXPECT_EQ(decode(sim::build_graviter_memory(config)), kChainLoopCode);
    config.chain = sim::GraviterConfig::Chain::Outside;
    EXPECT_EQ(decode(sim::build_graviter_memory(config)), 10);
    // After the outside-chain failure, points holds fewer than the intact memory gave.
    EXPECT_LT(points.size(), all);
}

TEST(GraviterDump, RecordsWithoutPositionMoveTimeAndRepeatedPointsAreDropped) {
    std::vector<sim::DegreeFix> fixes = flight("marcourt.igc");
    fixes.resize(10);
    // Eleven fixes where index 5 repeats index 4; the repeat is dropped, so point 5 carries the
    // time of fix 6 and ten points remain.
    fixes.insert(fixes.begin() + 5, fixes[4]);  // a repeated fix
    sim::GraviterConfig config;
    config.flights.push_back(fixes);
    config.no_position_every = 2;
    std::size_t received = 0;
    const std::vector<uint8_t> buffer = dump_buffer(sim::build_graviter_memory(config), received);
    std::vector<TrackPoint> points;
    ASSERT_EQ(decode_memory(buffer, points, [](const BlockStart&) {}), 0);
    ASSERT_EQ(points.size(), 10U);
    EXPECT_EQ(points[5].time, fixes[6].time);
}

}  // namespace
}  // namespace zk::graviter
