// MLR packets, identification answers and $GPWPL sentences on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/geodesy/units.h"
#include "devices/mlr/gpwpl.h"
#include "devices/mlr/mlr_packets.h"
#include "sim/mlr/mlr_instrument.h"

namespace zk::mlr {
namespace {

// Feeds bytes until the parser returns nonzero and returns that result, or 0 if every byte was fed
// without one.
int feed_all(PacketParser& parser, const std::vector<uint8_t>& bytes) {
    int last = 0;
    for (const uint8_t b : bytes) {
        last = parser.feed(b);
        if (last != 0) break;
    }
    return last;
}

TEST(MlrPackets, StartDataEndAndEachFormatError) {
    sim::ServedFix fix;
    // The decoded gps_time is unix_time minus 315964800, so this fix decodes as 1000.
    fix.unix_time = 315964800 + 1000;
    // latitude_mm -2770000 divided by 60000 is about -46.17 degrees; -5 m becomes -50 in
    // altitude_dm.
    fix.latitude_mm = -2770000;
    fix.gps_altitude_m = -5;
    const std::vector<uint8_t> record = sim::mlr_track_record(7, fix, false, true);
    // Every byte starts at 1, so the leading count byte announces one record, and the record is
    // copied in after it.
    std::vector<uint8_t> body(1 + record.size(), 1);
    std::copy(record.begin(), record.end(), body.begin() + 1);

    PacketParser parser(true);
    EXPECT_EQ(feed_all(parser, sim::mlr_packet('T', 9, 'D', {'E', 'B', 'U', 'T'})), 1);
    EXPECT_EQ(parser.packet().type, PacketType::Start);
    // A packet of another kind returns 0 and is dropped, and the parser then accepts the next 'T'
    // packet.
    EXPECT_EQ(feed_all(parser, sim::mlr_packet('W', 9, 0, body)), 0) << "another kind is dropped";
    // Sequence 10 follows the start packet's 9.
    ASSERT_EQ(feed_all(parser, sim::mlr_packet('T', 10, 0, body)), 1);
    ASSERT_EQ(parser.packet().count, 1);
    const TrackRecord t = decode_track_record(parser.packet().records);
    EXPECT_EQ(t.number, 7);
    EXPECT_EQ(t.gps_time, 1000U);
    EXPECT_NEAR(semicircles_to_degrees(t.latitude), -2770000 / 60000.0, 1e-7);
    EXPECT_EQ(t.altitude_dm, -50);
    EXPECT_TRUE(t.segment);
    EXPECT_EQ(feed_all(parser, sim::mlr_packet('T', 11, 'F', {'I', 'N'})), 1);
    EXPECT_EQ(parser.packet().type, PacketType::End);

    // 28 records, 1 + 28 * 18 = 505 body bytes, are too many and fail with -1.
    std::vector<uint8_t> oversize(1 + 28 * 18, 0);
    oversize[0] = 28;
    EXPECT_EQ(feed_all(parser, sim::mlr_packet('T', 1, 0, oversize)), -1);
    std::vector<uint8_t> bad = sim::mlr_packet('T', 1, 0, body);
    // Damage to each of the last three bytes has its own code: a flipped bit in the third from the
    // end gives -2, a replaced second-to-last byte -3, a replaced last byte -4.
    bad[bad.size() - 3] ^= 1;
    EXPECT_EQ(feed_all(parser, bad), -2);
    bad = sim::mlr_packet('T', 1, 0, body);
    bad[bad.size() - 2] = 'x';
    EXPECT_EQ(feed_all(parser, bad), -3);
    bad = sim::mlr_packet('T', 1, 0, body);
    bad[bad.size() - 1] = 'x';
    EXPECT_EQ(feed_all(parser, bad), -4);
}

TEST(MlrIdentification, FieldsVersionAndChecksum) {
    // Strips the CR LF so the parser sees a sentence that ends in its checksum digits.
    const auto sentence = [](const std::string& body) {
        std::string s = sim::nmea_sentence(body);
        return s.substr(0, s.size() - 2);
    };
    Identification id;
    // Leading spaces of model and owner are trimmed; version 2.7 gives major 2 and minor 7.
    ASSERT_TRUE(parse_identification(sentence("PMLR,IDGPS,01,  DGIFLY LEO,x, Jo Pilot,2.7,PRO"), id));
    EXPECT_EQ(id.model, "DGIFLY LEO");
    EXPECT_EQ(id.owner, "Jo Pilot");
    EXPECT_EQ(id.detail, "PRO");
    EXPECT_EQ(id.major, 2);
    EXPECT_EQ(id.minor, 7);
    ASSERT_TRUE(parse_identification(sentence("PMLR,IDGPS,01,SP24,0,Owner,12.345"), id)) << "field 5 is optional";
    // 12.345 gives minor 34: only the first two digits after the point are kept.
    EXPECT_EQ(id.major, 12);
    EXPECT_EQ(id.minor, 34);
    EXPECT_EQ(id.detail, "");
    std::string wrong = sentence("PMLR,IDGPS,01,SP24,0,Owner,2.71,X");
    wrong[wrong.size() - 1] = wrong[wrong.size() - 1] == '0' ? '1' : '0';
    EXPECT_FALSE(parse_identification(wrong, id));
    std::string lower = sentence("PMLR,IDGPS,01,SP24,0,OWNEY,2.71,X");
    // The body is chosen so that the checksum ends in the letter A, which lets the test change
    // only its case to 'a'.
    ASSERT_EQ(lower.substr(lower.size() - 2), "5A");
    lower.back() = 'a';
    EXPECT_TRUE(parse_identification(lower, id)) << "lower-case checksum digits";
}

TEST(MlrGpwpl, UploadLayoutAndListening) {
    Waypoint w;
    w.latitude = radians_to_semicircles((46 + 12.345 / 60) * kDegreesToRadians);
    w.longitude = radians_to_semicircles(-(7 + 1.5 / 60) * kDegreesToRadians);
    w.set_id("ABC");
    w.set_comment("HILL");
    // West makes the longitude negative, written as 00701.500,W; the id and the comment take fixed
    // space-padded widths.
    const std::string sentence = gpwpl_upload_sentence(w);
    EXPECT_EQ(sentence.substr(0, sentence.find('*')),
              "$GPWPL,4612.345,N,00701.500,W,ABC   0HILL" + std::string(18, ' '));

    GpwplListener listener;
    int got = 0;
    for (const char c : sentence) got = listener.feed(static_cast<uint8_t>(c));
    ASSERT_EQ(got, 1);
    EXPECT_EQ(listener.waypoint().id_text(), "ABC");
    EXPECT_EQ(listener.waypoint().comment_text(), "HILL");
    // 200 semicircles cover the thousandth-of-a-minute rounding of the text.
    EXPECT_NEAR(listener.waypoint().longitude, w.longitude, 200);

    struct Case {
        std::string body;
        int result;
    };
    // -1 and -6 come from a minutes part of 60.000 in latitude and longitude, -2 from a bad digit,
    // and -4 and -9 from an unknown hemisphere letter; empty hemisphere fields are still accepted,
    // and the id must not be blank or hold lower-case letters.
    const Case cases[] = {
        {"GPWPL,8960.000,N,00701.500,W,ABC   0X", -1},
        {"GPWPL,46x2.345,N,00701.500,W,ABC   0X", -2},
        {"GPWPL,4612.345,Q,00701.500,W,ABC   0X", -4},
        {"GPWPL,4612.345,N,17960.000,W,ABC   0X", -6},
        {"GPWPL,4612.345,N,00701.500,Q,ABC   0X", -9},
        {"GPWPL,4612.345,,00701.500,,ABCDEF0X", 1},
        {"GPWPL,4612.345,N,00701.500,W,ab    0X", -kBadIdCharacter},
        {"GPWPL,4612.345,N,00701.500,W,      0X", -kMissingId},
    };
    for (const Case& c : cases) {
        GpwplListener l;
        int r = 0;
        // Every byte of the framed sentence is fed, so r is the listener's result at the final LF.
        for (const char ch : sim::nmea_sentence(c.body)) r = l.feed(static_cast<uint8_t>(ch));
        EXPECT_EQ(r, c.result) << c.body;
    }
}

}  // namespace
}  // namespace zk::mlr
