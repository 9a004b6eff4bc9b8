// The Garmin link layer, protocol capabilities and record layouts, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/garmin/packet.h"
#include "devices/garmin/protocol_set.h"
#include "devices/garmin/records.h"
#include "sim/garmin/garmin_instrument.h"

namespace zk::garmin {
namespace {

// Feeds one byte at a time and copies the reused packet whenever feed reports a completed frame.
// Bytes of an unfinished frame at the end are dropped.
std::vector<Packet> receive_all(const std::vector<uint8_t>& bytes) {
    PacketReceiver receiver;
    std::vector<Packet> packets;
    Packet packet;
    for (const uint8_t b : bytes) {
        if (receiver.feed(b, packet)) packets.push_back(packet);
    }
    return packets;
}

// The checksum is the two's complement of the sum of id, size and data: 10+2+6+0 = 18, and 256-18
// = 0xEE.
TEST(GarminLink, FramesWithStuffingAndChecksum) {
    // id 10, size 2, data 06 00: sum 18, checksum 0xEE.
    const uint8_t command[] = {6, 0};
    EXPECT_EQ(frame_packet(10, command), (std::vector<uint8_t>{0x10, 10, 2, 6, 0, 0xEE, 0x10, 0x03}));

    // A data byte 0x10 and a size of 0x10 are doubled.
    std::vector<uint8_t> data(16, 0);
    // Framed layout here: DLE, id 34, size 0x10 plus its double at index 3, then data[0..2] at
    // 4..6. So data[3] lands at 7 and its double at 8.
    data[3] = 0x10;
    const std::vector<uint8_t> framed = frame_packet(34, data);
    EXPECT_EQ(framed[2], 0x10);
    EXPECT_EQ(framed[3], 0x10);
    EXPECT_EQ(framed[7], 0x10);
    EXPECT_EQ(framed[8], 0x10);

    // A checksum of 0x10: id 0xF0 with no data sums to 0xF0, two's complement 0x10.
    EXPECT_EQ(frame_packet(0xF0, {}), (std::vector<uint8_t>{0x10, 0xF0, 0, 0x10, 0x10, 0x10, 0x03}));
}

TEST(GarminLink, ReceiverTakesGoodPacketsAndDropsBadOnesSilently) {
    std::vector<uint8_t> data(20);
    // i = 2 gives 0x10, so the good frame already contains stuffed bytes.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 8);  // holds 0x10
    const std::vector<uint8_t> good = frame_packet(35, data);
    std::vector<uint8_t> bad_sum = good;
    // Flips a bit in the byte third from the end, just before the closing pair, so the checksum no
    // longer matches.
    bad_sum.at(bad_sum.size() - 3) ^= 0x01;
    std::vector<uint8_t> lone_dle = good;
    lone_dle[4] = 0x10;  // a DLE followed by a data byte that is not DLE
    std::vector<uint8_t> no_etx = good;
    // The final byte is no longer ETX, so the frame has no proper end.
    no_etx.back() = 0x04;

    // The noise includes 0x03, so a stray ETX outside a frame must not end anything.
    std::vector<uint8_t> stream = {0x55, 0x03};  // noise before
    // Bad and good frames alternate; two packets come out only if the receiver finds the next good
    // frame after each broken one.
    for (const std::vector<uint8_t>* part : std::initializer_list<const std::vector<uint8_t>*>{&bad_sum, &good, &lone_dle, &no_etx, &good}) stream.insert(stream.end(), part->begin(), part->end());
    const std::vector<Packet> got = receive_all(stream);
    ASSERT_EQ(got.size(), 2U);
    for (const Packet& p : got) {
        EXPECT_EQ(p.id, 35);
        ASSERT_EQ(p.size, 20);
        EXPECT_EQ(std::memcmp(p.data.data(), data.data(), 20), 0);
        EXPECT_EQ(p.data[20], 0) << "short packets read as zero-padded";
    }
}

TEST(GarminProtocols, BuiltInTableByProductAndVersion) {
    struct Case {
        uint16_t id, version, waypoint, track;
    };
    const Case cases[] = {
        {29, 350, 101, 300}, {29, 400, 102, 300}, {7, 0, 100, 0},     {15, 5, 151, 0},   {36, 299, 152, 300},
        {36, 300, 152, 300}, {77, 300, 100, 300}, {77, 355, 103, 300}, {77, 999, 103, 300}, {48, 1, 154, 300},
        {71, 1, 155, 300},   {72, 1, 104, 300},   {112, 1, 152, 300},
    };
    for (const Case& c : cases) {
        // Combines product and version into one trace number; e.g. 77 and 355 give 770355.
        SCOPED_TRACE(c.id * 10000 + c.version);
        ProtocolSet set;
        ASSERT_TRUE(builtin_protocol_set(c.id, c.version, set));
        EXPECT_EQ(set.waypoint_type, c.waypoint);
        EXPECT_EQ(set.track, c.track);
        EXPECT_EQ(set.track_point, c.track);
        EXPECT_EQ(set.link, 1);
        EXPECT_EQ(set.command, 10);
        EXPECT_EQ(set.almanac, 500);
        EXPECT_EQ(check_capabilities(set), nullptr);
    }
    ProtocolSet set;
    // Unknown products make the lookup return false.
    EXPECT_FALSE(builtin_protocol_set(999, 100, set));
    EXPECT_FALSE(builtin_protocol_set(1, 100, set));
}

// Each record is three bytes: the tag character, then the number low byte first; e.g. {'A', 300}
// gives 'A', 0x2C, 0x01.
std::vector<uint8_t> array_of(std::initializer_list<std::pair<char, uint16_t>> records) {
    std::vector<uint8_t> d;
    for (const auto& [tag, n] : records) {
        d.push_back(static_cast<uint8_t>(tag));
        d.push_back(static_cast<uint8_t>(n));
        d.push_back(static_cast<uint8_t>(n >> 8));
    }
    return d;
}

TEST(GarminProtocols, ProtocolArrayAndCapabilityCheck) {
    ProtocolSet set;
    // D records are read against the A protocol before them: after A200 come route header, route
    // waypoint and link types, and after A301 track header and point types. D999 after D108 is
    // unknown and is skipped.
    const std::vector<uint8_t> full = array_of({{'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 108}, {'D', 999},
                                                {'A', 200}, {'D', 201}, {'D', 108}, {'D', 210}, {'A', 301},
                                                {'D', 310}, {'D', 301}, {'A', 400}, {'D', 403}, {'A', 500},
                                                {'D', 501}, {'A', 600}, {'D', 600}});
    ASSERT_EQ(parse_protocol_array(full, set), nullptr);
    EXPECT_EQ(set.link, 1);
    EXPECT_EQ(set.command, 10);
    EXPECT_EQ(set.waypoint, 100);
    EXPECT_EQ(set.waypoint_type, 108) << "the last supported D record wins, unknown ones are skipped";
    EXPECT_EQ(set.route, 200);
    EXPECT_EQ(set.route_header, 201);
    EXPECT_EQ(set.route_waypoint, 108);
    EXPECT_EQ(set.route_link, 210);
    EXPECT_EQ(set.track, 301);
    EXPECT_EQ(set.track_header, 310);
    EXPECT_EQ(set.track_point, 301);
    EXPECT_EQ(set.proximity_type, 403);
    EXPECT_EQ(set.almanac_type, 501);
    EXPECT_EQ(check_capabilities(set), nullptr);

    // Ten bytes are not a whole number of three-byte records, and the parser reports a bad packet.
    const std::vector<uint8_t> ten(10, 'A');
    EXPECT_STREQ(parse_protocol_array(ten, set), "Bad protocol data packet");
    EXPECT_STREQ(parse_protocol_array(array_of({{'L', 1}, {'X', 3}}), set), "Bad protocol tag character");

    struct Case {
        std::vector<uint8_t> array;
        const char* message;
    };
    // Every array parses. Only check_capabilities rejects, and the last case shows that a set with
    // no waypoint or track protocol passes.
    const Case cases[] = {
        {array_of({{'L', 2}, {'A', 10}}), "E180 Unsupported link protocol"},
        {array_of({{'L', 1}, {'A', 11}}), "E181 Unsupported device command protocol"},
        {array_of({{'L', 1}, {'A', 10}, {'A', 100}, {'D', 105}}), "E183 Unsupported waypoint data type"},
        {array_of({{'L', 1}, {'A', 10}, {'A', 300}, {'D', 305}}), "E185 Unsupported track log data type"},
        {array_of({{'L', 1}, {'A', 10}}), nullptr},
    };
    for (const Case& c : cases) {
        ProtocolSet s;
        ASSERT_EQ(parse_protocol_array(c.array, s), nullptr);
        const char* got = check_capabilities(s);
        if (c.message == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_STREQ(got, c.message);
        }
    }
}

// Copies the float in host byte order, matching the layout the records are decoded from.
std::vector<uint8_t> float_bytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

TEST(GarminRecords, TrackPointsDecodeAsTheReceiverMeansThem) {
    TrackPoint p;
    p.latitude = 600000000;
    p.longitude = -12345678;
    p.time = 987654321;
    p.gps_altitude = 12345;  // 1234.5 m
    p.depth = 2.5F;
    for (const uint16_t type : {300, 301, 302}) {
        SCOPED_TRACE(type);
        // The true argument sets the new-track byte, which decodes as kSegmentStart.
        const std::vector<uint8_t> d = sim::GarminInstrument::track_record(type, p, true);
        TrackPoint got;
        ASSERT_TRUE(decode_track_point(type, d, got));
        EXPECT_EQ(got.latitude, p.latitude);
        EXPECT_EQ(got.longitude, p.longitude);
        EXPECT_EQ(got.time, p.time);
        // D300 carries neither altitude nor depth, so both decode as zero.
        EXPECT_EQ(got.gps_altitude, type == 300 ? 0 : 12345);
        EXPECT_EQ(got.depth, type == 300 ? 0.0F : 2.5F);
        EXPECT_EQ(got.flags, kSegmentStart);
        EXPECT_EQ(got.pressure_altitude, 0);
        // One byte short of the full record is rejected.
        EXPECT_FALSE(decode_track_point(type, std::span(d).first(d.size() - 1), got)) << "too short";
    }

    // D301 with the "invalid" altitude and an invalid time; no new-track byte.
    std::vector<uint8_t> d = sim::GarminInstrument::track_record(301, p, false);
    // Altitude is the float at bytes 12..15 and time the four bytes at 8..11. 1.0e25 decodes as
    // altitude 0 and the all-ones time as 0.
    const std::vector<uint8_t> huge = float_bytes(1.0e25F);
    std::copy(huge.begin(), huge.end(), d.begin() + 12);
    std::fill(d.begin() + 8, d.begin() + 12, 0xFF);
    TrackPoint got;
    ASSERT_TRUE(decode_track_point(301, d, got));
    EXPECT_EQ(got.gps_altitude, 0);
    EXPECT_EQ(got.time, 0U);
    EXPECT_EQ(got.flags, 0);
    // Little-endian 0x7FFFFFFF also decodes as time 0.
    d[8] = 0xFF, d[9] = 0xFF, d[10] = 0xFF, d[11] = 0x7F;
    ASSERT_TRUE(decode_track_point(301, d, got));
    EXPECT_EQ(got.time, 0U);

    // D303 / D304: altitude, no new-track byte.
    std::vector<uint8_t> d303(17, 0);
    const std::vector<uint8_t> alt = float_bytes(-12.34F);
    std::copy(alt.begin(), alt.end(), d303.begin() + 12);
    ASSERT_TRUE(decode_track_point(303, d303, got));
    EXPECT_EQ(got.gps_altitude, -123);
    std::vector<uint8_t> d304(23, 0);
    std::copy(alt.begin(), alt.end(), d304.begin() + 12);
    ASSERT_TRUE(decode_track_point(304, d304, got));
    EXPECT_EQ(got.gps_altitude, -123);
    // D304 needs all 23 bytes.
    EXPECT_FALSE(decode_track_point(304, std::span(d304).first(22), got));
}

// Lower case is folded, '*' becomes a blank, and identifiers are padded to 6 characters and
// comments to 40. In comments, '.' and '_' become '-'.
TEST(GarminRecords, UploadTextsFollowTheReceiverAlphabet) {
    EXPECT_EQ(fixed_identifier("ab*1"), "AB 1  ");
    EXPECT_EQ(fixed_comment("Top-1"), "TOP-1" + std::string(35, ' '));
    EXPECT_EQ(fixed_comment("a.b_c"), "A-B-C" + std::string(35, ' '));
    EXPECT_EQ(variable_text("ab*1-x", 6), "AB 1-X");
    // "Über" is five bytes, and both bytes of the Ü become blanks.
    EXPECT_EQ(variable_text("Über", 40).size(), 5U);  // two bytes of UTF-8 become two blanks
}

Waypoint sample_waypoint() {
    Waypoint w;
    w.latitude = 554433221;
    w.longitude = -99887766;
    w.altitude = 1234;
    w.set_id("ab*1");
    w.set_comment("Top-1 launch");
    w.time = 1000000;
    w.type = 1;
    return w;
}

TEST(GarminRecords, EveryWaypointTypeRoundTrips) {
    const Waypoint w = sample_waypoint();
    struct Case {
        uint16_t type;
        std::size_t size;  // fixed part
        bool altitude;
        bool symbol;
        bool time;
    };
    const Case cases[] = {
        {100, 58, false, false, false}, {101, 63, false, false, false}, {102, 64, false, true, false},
        {103, 60, false, false, false}, {104, 65, false, true, false},  {107, 65, false, false, false},
        {108, 48, true, true, false},   {109, 52, true, true, false},   {110, 62, true, true, true},
        {150, 115, true, false, false}, {151, 124, true, false, false}, {152, 124, true, false, false},
        {154, 126, true, true, false},  {155, 127, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<uint8_t> d = encode_waypoint(c.type, w);
        // D108 to D110 add the identifier and comment as NUL-terminated strings after the fixed
        // part: "AB 1" (4) + 1 and "TOP-1 LAUNCH" (12) + 1.
        const bool strings = c.type >= 108 && c.type <= 110;
        EXPECT_EQ(d.size(), strings ? c.size + 4 + 1 + 12 + 1 : c.size);
        Waypoint got;
        // 35 is the packet id the decoder accepts and 777 the time it uses when the record has
        // none; 0 means success.
        ASSERT_EQ(decode_waypoint(c.type, 35, d, 777, got), 0);
        EXPECT_EQ(got.latitude, w.latitude);
        EXPECT_EQ(got.longitude, w.longitude);
        EXPECT_EQ(got.id_text(), "AB 1");
        EXPECT_EQ(got.comment_text(), "TOP-1 LAUNCH");
        EXPECT_EQ(got.altitude, c.altitude ? 1234 : 0);
        EXPECT_EQ(got.type, c.symbol ? 1 : 0);
        EXPECT_EQ(got.time, c.time ? 1000000U : 777U);
        // A wrong id or a record shorter than its fixed part returns -1.
        EXPECT_EQ(decode_waypoint(c.type, 34, d, 777, got), -1) << "wrong packet id";
        EXPECT_EQ(decode_waypoint(c.type, 35, std::span(d).first(c.size - 1), 777, got), -1) << "too short";
    }
    // Fixed bytes of the variable types.
    EXPECT_EQ(encode_waypoint(108, w)[1], 0xFF);
    EXPECT_EQ(encode_waypoint(108, w)[3], 0x60);
    EXPECT_EQ(encode_waypoint(109, w)[2], 0x1F);
    EXPECT_EQ(encode_waypoint(110, w)[3], 0x80);
    EXPECT_EQ(encode_waypoint(101, w)[62], 18) << "D101 always sends symbol 18";
    Waypoint plain = w;
    plain.type = 0;
    // With type 0, D102 still writes 18 in that byte.
    EXPECT_EQ(encode_waypoint(102, plain)[62], 18);
}

TEST(GarminRecords, WaypointChecksAndLimits) {
    const Waypoint w = sample_waypoint();
    std::vector<uint8_t> d109 = encode_waypoint(109, w);
    d109[3] = 0x60;
    Waypoint got;
    // These altered bytes fail a record check and return -2, apart from the -1 for id or length.
    EXPECT_EQ(decode_waypoint(109, 35, d109, 0, got), -2);
    d109[3] = 0x70;
    d109[0] = 0;
    EXPECT_EQ(decode_waypoint(109, 35, d109, 0, got), -2);
    std::vector<uint8_t> d110 = encode_waypoint(110, w);
    d110[3] = 0x70;
    EXPECT_EQ(decode_waypoint(110, 35, d110, 0, got), -2);

    // Altitudes beyond 20000 m become 0; lower case is folded; trailing blanks cut.
    std::vector<uint8_t> d108 = encode_waypoint(108, w);
    // D108 altitude sits at offset 32; 25000 m is beyond the 20000 m limit and decodes as 0.
    const std::vector<uint8_t> far = float_bytes(25000.0F);
    std::copy(far.begin(), far.end(), d108.begin() + 32);
    // sizeof includes the final NUL, so both strings are terminated. "abcdefgh" is cut to six
    // characters and the comment's trailing blanks are removed.
    const char texts[] = "abcdefgh\0long comment  ";
    // Cutting back to 48 bytes drops the encoded strings and keeps only the fixed part.
    d108.resize(48);
    d108.insert(d108.end(), texts, texts + sizeof texts);
    ASSERT_EQ(decode_waypoint(108, 35, d108, 0, got), 0);
    EXPECT_EQ(got.altitude, 0);
    EXPECT_EQ(got.id_text(), "ABCDEF");
    EXPECT_EQ(got.comment_text(), "LONG COMMENT");

    // An unterminated string at the end of the packet is read up to the end.
    d108.resize(48);
    // A single unterminated 'x' becomes the identifier, and the comment is then empty.
    d108.push_back('x');
    ASSERT_EQ(decode_waypoint(108, 35, d108, 0, got), 0);
    EXPECT_EQ(got.id_text(), "X");
    EXPECT_EQ(got.comment_text(), "");
}

TEST(GarminRecords, TrackUploadLayouts) {
    // Upload point sizes per type: 13, 21 and 25 bytes.
    EXPECT_EQ(encode_upload_point(300, 1, 2).size(), 13U);
    EXPECT_EQ(encode_upload_point(301, 1, 2).size(), 21U);
    // Values are written low byte first: 0x01020304 as 04 03 02 01 and -1 as four 0xFF. All later
    // bytes are zero.
    const std::vector<uint8_t> p = encode_upload_point(302, 0x01020304, -1);
    ASSERT_EQ(p.size(), 25U);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8), (std::vector<uint8_t>{4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (std::size_t i = 8; i < p.size(); ++i) EXPECT_EQ(p[i], 0);
    // Two leading bytes 1, 0, then the name with a terminating NUL. A 60-character name is cut so
    // the record is 53 bytes.
    EXPECT_EQ(encode_track_header("CTR A"), (std::vector<uint8_t>{1, 0, 'C', 'T', 'R', ' ', 'A', 0}));
    EXPECT_EQ(encode_track_header(std::string(60, 'x')).size(), 53U);
}

}  // namespace
}  // namespace zk::garmin
