// The Flymaster block stream and sentences, decoded and composed on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/model/system_time.h"
#include "devices/flymaster/block_stream.h"
#include "devices/flymaster/pilot_data.h"
#include "devices/flymaster/sentences.h"

namespace zk::flymaster {
namespace {

// Builds a block as the parser expects it: the id byte twice, a length byte, the data, and a
// checksum that XORs the length with every data byte. For data {1, 2} the checksum is 2 ^ 1 ^ 2 =
// 1.
std::vector<uint8_t> framed(uint8_t id, std::vector<uint8_t> data) {
    std::vector<uint8_t> bytes;
    bytes.push_back(id);
    bytes.push_back(id);
    bytes.push_back(static_cast<uint8_t>(data.size()));
    uint8_t sum = static_cast<uint8_t>(data.size());
    for (const uint8_t b : data) {
        bytes.push_back(b);
        sum ^= b;
    }
    bytes.push_back(sum);
    return bytes;
}

// Lays out a 17-byte key record: a zero byte, then latitude and longitude as 4 little-endian bytes
// each, altitude and pressure as 2 each, and time as 4. Negative values go through unsigned casts,
// so their two's complement bytes are written.
std::vector<uint8_t> key_data(int32_t lat, int32_t lon, int16_t alt, int16_t pressure, uint32_t time) {
    std::vector<uint8_t> d{0};
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(lat) >> (8 * i)));
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(lon) >> (8 * i)));
    d.push_back(static_cast<uint8_t>(alt));
    d.push_back(static_cast<uint8_t>(static_cast<uint16_t>(alt) >> 8));
    d.push_back(static_cast<uint8_t>(pressure));
    d.push_back(static_cast<uint8_t>(static_cast<uint16_t>(pressure) >> 8));
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(time >> (8 * i)));
    return d;
}

// Feeds bytes and returns the blocks (id, data size) and checksum failures (id 0).
std::vector<Block> parse(const std::vector<uint8_t>& bytes) {
    // The parser sees one byte at a time and reports through each step whether a block or a
    // checksum failure has just completed.
    BlockParser parser;
    std::vector<Block> blocks;
    for (const uint8_t b : bytes) {
        const BlockParser::Step step = parser.feed(b);
        if (step == BlockParser::Step::Block) blocks.push_back(parser.block());
        if (step == BlockParser::Step::BadChecksum) blocks.push_back(Block{});
    }
    return blocks;
}

// Noise before an id pair is skipped, and an A2 not followed by a second A2 yields nothing. The
// end block is reported after its two id bytes, with no length or checksum following.
TEST(FlymasterBlocks, FramingFollowsTheSecondIdByte) {
    std::vector<uint8_t> bytes{0x00, 0x55, 0xA0};  // noise, then an A0 that the next A1 replaces
    const std::vector<uint8_t> key = framed(0xA1, key_data(1, 2, 3, 4, 5));
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), {0xA2, 0x10, 0xA3, 0xA3});  // a broken pair, then an end block
    const std::vector<Block> blocks = parse(bytes);
    ASSERT_EQ(blocks.size(), 2U);
    EXPECT_EQ(blocks[0].id, kBlockKeyPosition);
    EXPECT_EQ(blocks[0].data.size(), 17U);
    EXPECT_EQ(blocks[1].id, kBlockEnd);

    // Flipping the lowest checksum bit must give one failure and no block.
    std::vector<uint8_t> bad = framed(0xA2, {0, 1, 2, 3, 4, 5});
    bad.back() ^= 1;
    const std::vector<Block> failed = parse(bad);
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].id, 0);
}

Block block_of(uint8_t id, std::vector<uint8_t> data) { return Block{id, std::move(data)}; }

// The decoder is fed flight info, a key position, deltas and the end block, answering Next until
// the end block gives Complete. The info block is 63 bytes, with the serial read little-endian
// from bytes 4 and 5 (0x3039 is 12345) and the pilot name at byte 16.
TEST(FlymasterBlocks, PositionsFromKeyAndDeltaRecords) {
    FlightDecoder decoder(false);
    std::vector<uint8_t> info(63, 0);
    info[0] = 2;
    info[1] = 7;
    info[4] = 0x39;
    info[5] = 0x30;  // serial 12345
    const std::string pilot = "Jane Pilot";
    std::copy(pilot.begin(), pilot.end(), info.begin() + 16);
    ASSERT_EQ(decoder.handle(block_of(kBlockFlightInfo, info)), FlightDecoder::Outcome::Next);
    EXPECT_EQ(decoder.flight_info().serial_number, 12345U);
    EXPECT_EQ(decoder.flight_info().pilot_name, pilot);

    // 46 deg 30.000 N, 7 deg 15.500 W (west positive), 1500 m, 1013.2 hPa, time 0.
    ASSERT_EQ(decoder.handle(block_of(kBlockKeyPosition, key_data(2790000, 435500, 1500, 10132, 0))),
              FlightDecoder::Outcome::Next);
    // This block carries two six-byte records. By the checks below, the first moves latitude by -1
    // (0xFF), longitude by +2, altitude by -2 m (0xFE, so 15000 becomes 14980 dm) and time by 3.
    // The second moves latitude by +1 and time by 255.
    ASSERT_EQ(decoder.handle(block_of(kBlockDeltas, {0, 0xFF, 0x02, 0xFE, 0x01, 3, 0, 0x01, 0x00, 0x00, 0x00, 255})),
              FlightDecoder::Outcome::Next);
    ASSERT_EQ(decoder.handle(block_of(kBlockEnd, {})), FlightDecoder::Outcome::Complete);

    // One position comes from the key record, plus one per delta record.
    const std::vector<TrackPoint>& p = decoder.positions();
    ASSERT_EQ(p.size(), 3U);
    // Only the key position starts a segment.
    EXPECT_EQ(p[0].flags, kSegmentStart);
    // Record time 0 maps to 315619200, and later deltas add to it.
    EXPECT_EQ(p[0].time, 315619200U);
    EXPECT_EQ(p[0].latitude, milliminutes_to_semicircles(2790000));
    EXPECT_EQ(p[0].longitude, -milliminutes_to_semicircles(435500));
    // The key altitude of 1500 m is stored as 15000, in decimetres.
    EXPECT_EQ(p[0].gps_altitude, 15000);
    // Pressure 10132 gives altitude 0, matching pressure_to_altitude below.
    EXPECT_EQ(p[0].pressure_altitude, 0);
    EXPECT_EQ(p[1].flags, 0);
    EXPECT_EQ(p[1].latitude, milliminutes_to_semicircles(2789999));  // 0xFF is -1
    EXPECT_EQ(p[1].longitude, -milliminutes_to_semicircles(435502));
    EXPECT_EQ(p[1].gps_altitude, 14980);
    EXPECT_EQ(p[1].time, 315619203U);
    EXPECT_EQ(p[2].latitude, milliminutes_to_semicircles(2790000));
    EXPECT_EQ(p[2].time, 315619203U + 255U);
}

// pressure_to_altitude gives 0 at 10132 and 44308 at zero pressure, and ignores the sign.
// milliminutes_to_semicircles maps 5400000, which is 90 degrees times 60000, to 2^30. One
// milliminute is about 198.8 semicircles, so -1 gives -199. 180 degrees is 2^31, which only fits
// as INT32_MIN, so east and west give the same value.
TEST(FlymasterBlocks, ConversionsAtTheirEdges) {
    EXPECT_EQ(pressure_to_altitude(10132), 0);
    EXPECT_EQ(pressure_to_altitude(0), 44308);
    EXPECT_EQ(pressure_to_altitude(-10132), 0);  // the magnitude counts
    EXPECT_NEAR(pressure_to_altitude(7950), 2000, 10);
    EXPECT_EQ(milliminutes_to_semicircles(5400000), 1073741824);   // 90 degrees
    EXPECT_EQ(milliminutes_to_semicircles(-1), -199);              // half away from zero
    EXPECT_EQ(milliminutes_to_semicircles(-10800000), INT32_MIN);  // 180 degrees west
    EXPECT_EQ(milliminutes_to_semicircles(10800000), INT32_MIN);   // the same meridian, no overflow
}

// Each sequence must end in Failed with exactly that text. Flight info must be 63 bytes and key
// records 17. Latitude beyond 5400000 and longitude beyond 10800000 milliminutes are refused.
// Deltas need a key first, delta lengths of 7 and 0 are refused, and the end block needs flight
// info.
TEST(FlymasterBlocks, BadBlocksFailWithTheirMessage) {
    struct Case {
        std::vector<Block> blocks;
        const char* message;
    };
    const std::vector<uint8_t> good_key = key_data(0, 0, 0, 10000, 0);
    const Case cases[] = {
        {{block_of(kBlockFlightInfo, std::vector<uint8_t>(62, 0))}, "E205 Bad flight info block length"},
        {{block_of(kBlockKeyPosition, std::vector<uint8_t>(16, 0))}, "E205 Bad key track position block length"},
        {{block_of(kBlockKeyPosition, key_data(5400001, 0, 0, 0, 0))}, "E205 Latitude outside valid range"},
        {{block_of(kBlockKeyPosition, key_data(0, -10800001, 0, 0, 0))}, "E205 Longitude value outside valid range"},
        {{block_of(kBlockDeltas, std::vector<uint8_t>(6, 0))}, "E205 Missing key track position block"},
        {{block_of(kBlockKeyPosition, good_key), block_of(kBlockDeltas, std::vector<uint8_t>(7, 0))},
         "E205 Bad track position block length"},
        {{block_of(kBlockKeyPosition, good_key), block_of(kBlockDeltas, {})}, "E205 Bad track position block length"},
        {{block_of(kBlockKeyPosition, good_key), block_of(kBlockEnd, {})}, "E205 Missing flight info block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FlightDecoder decoder(false);
        FlightDecoder::Outcome last = FlightDecoder::Outcome::Next;
        for (const Block& b : c.blocks) last = decoder.handle(b);
        EXPECT_EQ(last, FlightDecoder::Outcome::Failed);
        EXPECT_STREQ(decoder.error(), c.message);
    }
}

// with_checksum appends the checksum after '*' and a CR LF; the fixed requests equal that result.
TEST(FlymasterSentences, FixedRequestsCarryTheirChecksums) {
    EXPECT_EQ(with_checksum("$PBRSNP,"), kProductRequest);
    // The flight list request is sent as instruments have always received it:
    // its checksum also covers the '$'.
    EXPECT_EQ(kFlightListRequest, "$PFMDNL,LST,*72\r\n");
    EXPECT_EQ(with_checksum("$PFMWPL,"), kWaypointsRequest);
    EXPECT_EQ(with_checksum("$PFMOFF"), kPowerOffRequest);
    SystemTime t{};
    t.year = 2022;
    t.month = 7;
    t.day = 16;
    t.hour = 10;
    t.minute = 5;
    // flight_request writes the date and time as YYMMDDhhmmss, so 2022-07-16 10:05:09 becomes
    // 220716100509.
    t.second = 9;
    EXPECT_EQ(flight_request(timestamp_from_date(t)), with_checksum("$PFMDNL,220716100509,"));
}

// The upload writes -33 degrees 55.132 minutes as 3355.132,S and 8 degrees 4.5 minutes as
// 00804.500,E. It pads the comment to 16 characters, shows altitude 12000 as 9999 and puts the
// type last.
TEST(FlymasterSentences, WaypointUploadAndAnswerCheck) {
    Waypoint w;
    w.latitude = radians_to_semicircles(-(33 + 55.132 / 60.0) * kDegreesToRadians);
    w.longitude = radians_to_semicircles((8 + 4.5 / 60.0) * kDegreesToRadians);
    w.altitude = 12000;
    w.type = 1;
    w.set_comment("Cape landing");
    const std::string sentence = waypoint_upload_sentence(w);
    EXPECT_EQ(sentence.substr(0, sentence.find('*')), "$PFMWPR,3355.132,S,00804.500,E,,Cape landing    ,9999,1");
    EXPECT_EQ(sentence, with_checksum(sentence.substr(0, sentence.find('*')), true));

    const std::string name = upload_name_field(w);
    // Keeps what follows "$PFMWPR," (8 characters), up to and including the checksum, and drops
    // the trailing CR LF.
    auto answer = [](const std::string& body) {
        const std::string full = with_checksum("$PFMWPR," + body);
        return full.substr(8, full.size() - 10);  // after "$PFMWPR,", without CR LF
    };
    struct Case {
        std::string rest;
        const char* version;
        int type;
    };
    // By these cases check_waypoint_answer returns 0 on a match, 1 for a checksum that is not hex,
    // 2 for text after it, 3 for a wrong one, 4 for none, 5 when the name is missing, 6 for NAK
    // and 7 when the name differs. Version 1.20 answers ACK with the upper-case name, while 1.14
    // echoes the name as sent.
    const Case cases[] = {
        {answer("ACK,CAPE LANDING    "), "1.20", 0},
        {answer("NAK,CAPE LANDING    "), "1.20", 6},
        {answer("ACK,CAPE LANDINGS   "), "1.20", 7},
        {answer("ACK"), "1.20", 5},
        {answer("Cape landing    "), "1.14", 0},
        {answer("CAPE LANDING    "), "1.14", 7},
        {"ACK,CAPE LANDING    *G1", "1.20", 1},
        {answer("ACK,CAPE LANDING    ") + "x", "1.20", 2},
        {"ACK,CAPE LANDING    *00", "1.20", 3},
        {"ACK,CAPE LANDING    ", "1.20", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(check_waypoint_answer(c.rest, name, c.version), c.type);
    }
}

// Fields are trimmed, W makes the longitude negative, altitude 1203.5 rounds to 1204, and the
// doubled space in the comment is collapsed. The last field 1 marks an airfield, stored as type 1,
// and to_waypoint's second argument becomes the time.
TEST(FlymasterSentences, WaypointLinesAndTheirFormatErrors) {
    auto line = [](const std::string& body) {
        const std::string full = with_checksum("$PFMWPL," + body);
        return full.substr(8, full.size() - 10);
    };
    WaypointLine w;
    ASSERT_EQ(parse_waypoint_line(line("46.5,N, 7.25 ,W,1203.5,Take  off, 1"), w), 0);
    EXPECT_DOUBLE_EQ(w.latitude, 46.5);
    EXPECT_DOUBLE_EQ(w.longitude, -7.25);
    EXPECT_TRUE(w.airfield);
    const Waypoint stored = to_waypoint(w, 77);
    EXPECT_EQ(stored.id_text(), "TAKE");
    EXPECT_EQ(stored.comment_text(), "Take off");
    EXPECT_EQ(stored.altitude, 1204);
    EXPECT_EQ(stored.type, 1);
    EXPECT_EQ(stored.time, 77U);

    struct Case {
        std::string rest;
        int code;
    };
    // Codes 1 to 4 are the same checksum faults as in the answers. Code 5 is too few fields, 6 a
    // bad latitude number, 7 a hemisphere other than N or S, 8 a negative longitude, 9 a side
    // other than E or W, 10 a bad altitude and 11 an empty comment. Empty numbers are accepted.
    const Case cases[] = {
        {"1,N,2,E,3,x*Z0", 1},        {line("1,N,2,E,3,x") + " ", 2}, {"1,N,2,E,3,x*00", 3},
        {"1,N,2,E,3,x", 4},           {line("1,N,2,E,3"), 5},         {line("1a,N,2,E,3,x"), 6},
        {line("1,X,2,E,3,x"), 7},     {line("1,N,-2,E,3,x"), 8},      {line("1,N,2,O,3,x"), 9},
        {line("1,N,2,E,3m,x"), 10},   {line("1,N,2,E,3,"), 11},       {line(",N,,E,,x,0"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        WaypointLine parsed;
        EXPECT_EQ(parse_waypoint_line(c.rest, parsed), c.code);
    }
}

// The lambda drops only the CR LF, so the line keeps its leading $ and its checksum. The second
// parameter becomes the flight number, and 5:01:02 gives 5 * 3600 + 62 = 18062 seconds. 30
// February and hour 24 are refused.
TEST(FlymasterSentences, FlightListLines) {
    auto line = [](const std::string& body) {
        std::string s = with_checksum(body);
        return s.substr(0, s.size() - 2);
    };
    FlightListEntry e;
    EXPECT_EQ(parse_flight_list_line(line("$PFMLST,2,1,16.07.22,10:05:09,5:01:02"), e), nullptr);
    EXPECT_EQ(e.number, 1);
    EXPECT_EQ(e.duration, 5U * 3600 + 62);
    EXPECT_STREQ(parse_flight_list_line(line("$PFMLST,2,1,16.07.22,10:05:09"), e), "Too few parameters");
    EXPECT_STREQ(parse_flight_list_line(line("$PBRTL,2,1,16.07.22,10:05:09,0:00:01"), e), "Bad NMEA identifier");
    EXPECT_STREQ(parse_flight_list_line(line("$PFMLST,2,1,30.02.22,10:05:09,0:00:01"), e),
                 "Bad track date parameter");
    EXPECT_STREQ(parse_flight_list_line(line("$PFMLST,2,1,16.07.22,24:05:09,0:00:01"), e),
                 "Bad track time parameter");
    EXPECT_STREQ(parse_flight_list_line(line("$PFMLST,2,1,16.07.22,10:05:09,x"), e), "Bad track duration parameter");
}

// Pilot data cuts the name to 14 characters and the competition number to 7, and pilot ids leave a
// civl_id of -1 as an empty field. '*' is refused in text since it starts the NMEA checksum.
// Altitude alarms are trimmed and may reach 11000 but not 11001.
TEST(FlymasterPilotData, SentencesAndInputChecks) {
    PilotDataRequest r;
    r.pilot_name = "Jane Pilot with a long name";
    r.competition_number = "123456789";
    r.glider_brand = "Brand";
    r.glider_model = "Model";
    EXPECT_EQ(pilot_data_sentence(r), with_checksum("$PFMPLT,Jane Pilot wit,1234567,Brand,Model,"));
    r.mode = PilotDataMode::AltitudeAlarm;
    r.altitude = 3500;
    EXPECT_EQ(pilot_data_sentence(r), with_checksum("$PFMALT,3500,"));
    r.mode = PilotDataMode::PilotIds;
    r.comp_id = 42;
    r.civl_id = -1;
    EXPECT_EQ(pilot_data_sentence(r), with_checksum("$PFMIDS,42,,Jane Pilot wit"));

    r.mode = PilotDataMode::PilotData;
    r.glider_model = "A*B";
    EXPECT_STREQ(check_pilot_data(r), "Glider model contains '*'");
    int metres = 0;
    EXPECT_STREQ(parse_altitude_alarm("", metres), "Missing input");
    EXPECT_STREQ(parse_altitude_alarm("12a", metres), "Bad input format");
    EXPECT_STREQ(parse_altitude_alarm("11001", metres), "Altitude too high");
    EXPECT_EQ(parse_altitude_alarm(" 11000 ", metres), nullptr);
    EXPECT_EQ(metres, 11000);
}

}  // namespace
}  // namespace zk::flymaster
