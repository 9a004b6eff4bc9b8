// The Leonardo memory protocol without a line: answers, the flight list, the
// memory walk and the waypoint image of an upload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/geodesy/units.h"
#include "devices/leonardo/leonardo_memory.h"

namespace zk::leonardo {
namespace {

// "$PDGFRMM," + hex + checksum, with the checksum right unless told otherwise.
std::string answer(const std::string& hex, bool good_sum = true) {
    // The sentence ends in checksum, CR, LF, so size - 3 is the last checksum digit. Setting it to
    // '1' when it is '0' and to '0' otherwise always changes it.
    std::string s = sentence("PDGFRMM," + hex);
    if (!good_sum) s[s.size() - 3] = s[s.size() - 3] == '0' ? '1' : '0';
    s.pop_back();  // the LF ends the line; the CR stays
    return s;
}

TEST(LeonardoMemory, MemoryAnswersAndTheirResultCodes) {
    std::vector<uint8_t> bytes;
    // Hex digits are accepted in either case: "0a" and "FF" both decode.
    EXPECT_EQ(parse_memory_answer(answer("0aFF10"), 3, bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0xFF, 0x10}));
    struct Case {
        std::string line;
        std::size_t length;
        int code;
    };
    // An odd count of 91 digits gives 16, and 202 digits for 101 bytes gives 17. A non-hex digit
    // gives 18, a wrong checksum 20 and two bytes where one was asked 21. A wrong sentence name
    // gives 15, a short header 14 and a malformed checksum 19.
    const Case cases[] = {
        {answer(std::string(91, 'A')), 45, 16},
        {answer(std::string(202, 'A')), 101, 17},
        {answer("0G"), 1, 18},
        {answer("00", false), 1, 20},
        {answer("0000"), 1, 21},
        {"$PDGFXMM,00*00\r", 1, 15},
        {"$PDG,00*00\r", 1, 14},
        {"$PDGFRMM,00*0Z\r", 1, 19},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_memory_answer(c.line, c.length, bytes), c.code) << c.line;
    EXPECT_EQ(memory_read_request(2, 5, 4080, 92), sentence("PDGFRMM,2,5,4080,92"));
    EXPECT_EQ(sentence("PDGFVID"), "$PDGFVID*4E\r\n");
    EXPECT_EQ(sentence("PDGFFLL"), "$PDGFFLL*53\r\n");
}

TEST(LeonardoMemory, FlightList) {
    // Start 315100800 (time 0) at 0x050FF0, end 315100860 at 0x06002D.
    const std::string record = "800EC812" "050FF0" "BC0EC812" "06002D";
    std::vector<FlightEntry> flights;
    std::string line = sentence("PDGFFLL,1," + record);
    // Drops the LF so the line ends in CR, as answer() produces.
    line.pop_back();
    ASSERT_EQ(parse_flight_list(line, flights), nullptr);
    ASSERT_EQ(flights.size(), 1U);
    EXPECT_EQ(flights[0].start, 0U);
    EXPECT_EQ(flights[0].end, 60U);
    EXPECT_EQ(flights[0].start_address, 0x050FF0U);

    struct Case {
        std::string body;
        const char* error;
    };
    // The cases are: a count of 2 for one record, a count that is not a number, a record cut to 26
    // of its 28 digits, and the two times swapped.
    const Case cases[] = {
        {"PDGFFLL,2," + record, "Number of tracks detected unequal to track count indication"},
        {"PDGFFLL,x," + record, "Bad track count format"},
        {"PDGFFLL,1," + record.substr(0, 26), "Bad sentence format"},
        {"PDGFFLL,1,BC0EC812050FF0800EC81206002D", "End time before start time"},
    };
    for (const Case& c : cases) {
        std::string l = sentence(c.body);
        l.pop_back();
        const char* error = parse_flight_list(l, flights);
        ASSERT_NE(error, nullptr) << c.body;
        EXPECT_STREQ(error, c.error);
    }
    // With the LF gone, size - 2 is the last checksum digit, and it is always changed.
    line[line.size() - 2] = line[line.size() - 2] == '0' ? '1' : '0';
    EXPECT_STREQ(parse_flight_list(line, flights), "Bad NMEA checksum");
}

TEST(LeonardoMemory, TheWalkNeverSplitsARecordAcrossPages) {
    // An address is page << 16 | offset. Page 5 at offset 4080 has only 16 bytes left, fewer than
    // one 23-byte record, so the walk starts at page 6 offset 0. The inclusive end at offset 45
    // gives 46 bytes, or two records.
    const std::vector<WalkStep> steps = flight_walk(0x050FF0, 0x06002D);
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps[0].page, 6);
    EXPECT_EQ(steps[0].offset, 0);
    EXPECT_EQ(steps[0].length, 46);

    // 200 records from offset 0 of page 255: 178 on that page (4094 bytes), the rest on page 0.
    const std::vector<WalkStep> wrap = flight_walk(0xFF0000, (0x00U << 16) | (22 * 23 + 22));
    int records = 0;
    for (const WalkStep& s : wrap) {
        EXPECT_LE(s.offset + s.length, 4096);
        // A single read is at most 92 bytes, four records, and never crosses a 4096-byte page.
        EXPECT_LE(s.length, 92);
        records += s.length / 23;
    }
    EXPECT_EQ(records, 178 + 23);
    EXPECT_EQ(wrap.back().page, 0);
}

// Every waypoint sits at the same position and altitude, so decoded records differ only in id and
// comment.
Waypoint waypoint(const char* id) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(std::string(id) + " name");
    w.latitude = radians_to_semicircles(0.8);
    w.longitude = radians_to_semicircles(0.1);
    w.altitude = 1234;
    return w;
}

// Every slot starts as all 0xFF, the empty pattern, and only the listed slots get an encoded
// waypoint.
std::vector<WaypointSlot> memory_with(const std::vector<int>& filled) {
    WaypointSlot empty;
    empty.bytes.fill(0xFF);
    std::vector<WaypointSlot> memory(kWaypointSlots, empty);
    for (const int slot : filled) memory[static_cast<std::size_t>(slot)] = encode_waypoint(waypoint(("W" + std::to_string(slot)).c_str()));
    return memory;
}

TEST(LeonardoMemory, UploadImages) {
    UploadPlan plan;
    // New records go first, so image slots 0 to 2 hold A, B and C. The ten old ones follow from
    // slot 3, which leaves slot 13 empty.
    ASSERT_TRUE(plan_upload(memory_with({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), {waypoint("A"), waypoint("B"), waypoint("C")}, plan));
    EXPECT_EQ(plan.new_count, 3);
    EXPECT_EQ(plan.writes.size(), 7U);
    Waypoint w;
    ASSERT_TRUE(decode_waypoint(plan.image[0].bytes, w));
    EXPECT_EQ(w.id_text(), "A");
    ASSERT_TRUE(decode_waypoint(plan.image[3].bytes, w));
    EXPECT_EQ(w.id_text(), "W0");
    EXPECT_TRUE(plan.image[13].empty());

    // Old records out to slot 150 with gaps: the writes reach slot 150, record 92 alone.
    ASSERT_TRUE(plan_upload(memory_with({0, 40, 91, 92, 150}), {waypoint("A")}, plan));
    EXPECT_EQ(plan.writes.back().first + plan.writes.back().second - 1, 150);
    bool record_92_alone = false;
    for (const auto& [first, count] : plan.writes) {
        EXPECT_FALSE(first <= 92 && first + count - 1 >= 93) << first;
        record_92_alone |= first == 92 && count == 1;
    }
    EXPECT_TRUE(record_92_alone);

    std::vector<int> all(kWaypointSlots);
    for (int i = 0; i < kWaypointSlots; ++i) all[static_cast<std::size_t>(i)] = i;
    // With every slot filled, there is no room for a new record, so the plan is refused.
    EXPECT_FALSE(plan_upload(memory_with(all), {waypoint("A")}, plan));
}

TEST(LeonardoMemory, PositionRecord) {
    // Byte 0 is the flag and bytes 1 to 4 are the little-endian time, 0 here. Bytes 5 to 8 hold
    // the latitude as a float in radians.
    uint8_t r[23] = {1, 0x80, 0x0E, 0xC8, 0x12};
    const float lat = 0.8F;
    std::memcpy(r + 5, &lat, 4);
    r[13] = 0x01;
    r[14] = 0x02;
    r[21] = 0xFF;
    r[22] = 0xFE;
    const TrackPoint p = decode_position(r);
    EXPECT_EQ(p.flags, 1U);
    EXPECT_EQ(p.time, 0U);
    EXPECT_EQ(p.latitude, radians_to_semicircles(static_cast<double>(lat)));
    // Bytes 13 and 14 read big-endian give 0x0102, or 258. Bytes 21 and 22 read signed give -2,
    // which is stored tenfold as -20.
    EXPECT_EQ(p.pressure_altitude, 258);
    EXPECT_EQ(p.gps_altitude, -20);
}

}  // namespace
}  // namespace zk::leonardo
