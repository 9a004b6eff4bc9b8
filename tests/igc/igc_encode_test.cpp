// The IGC writer: every record line, the ENL option, the check value and file names.
#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "formats/igc/igc_crc.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_names.h"
#include "igc_test_support.h"

namespace zk {
namespace {

// Two fixes that between them cover both hemispheres on each axis, a negative pressure altitude, a
// GNSS altitude that rounds and one below zero, and depths that give ENL values 3 and 0.
std::vector<TrackPoint> two_positions() {
    TrackPoint north_west;
    north_west.flags = kSegmentStart;
    north_west.time = 929541435;  // 2019-06-15 13:57:15
    north_west.latitude = 566721531;     // 47 deg 30.123 min N
    north_west.longitude = -1482715967;  // 124 deg 16.789 min W
    north_west.pressure_altitude = -12;
    // gps_altitude is in tenths of a metre: 12345 becomes the five-digit metre field 01235 in the
    // first B record below.
    north_west.gps_altitude = 12345;  // 1234.5 m rounds up
    north_west.depth = 1.0F;
    TrackPoint south_east;
    south_east.time = 929541436;
    south_east.latitude = -566721531;  // 47 deg 30.123 min S
    south_east.longitude = 245482634;  // 20 deg 34.567 min E
    south_east.pressure_altitude = 123;
    south_east.gps_altitude = -37;  // below zero: written as 0
    south_east.depth = -2.0F;
    return {north_west, south_east};
}

// Fills every text field the header prints and marks the track trusted, but leaves sign unset, so
// no G record is written.
IgcEncodeRequest request_for(const std::vector<TrackPoint>& points) {
    IgcEncodeRequest r;
    r.points = points;
    r.trusted = true;
    r.pilot = "Jo Pilot";
    r.glider_type = "Ozone Rush";
    r.glider_id = "D-1234";
    r.competition_class = "Sport";
    r.instrument_description = "Flytec 6030 SN 1234 SW 3.38";
    r.fr_serial = "AB1";
    r.download_time = SystemTime{2019, 6, 0, 16, 8, 5, 9, 0};
    return r;
}

// Header lines in the order the writer emits them; the A record joins the manufacturer code with
// fr_serial and instrument_description, and HFDTE150619 matches the date of the first point.
const char* const kHeader =
    "AXZTAB1 Flytec 6030 SN 1234 SW 3.38\r\n"
    "HFDTE150619\r\n"
    "HOPLTPILOT: Jo Pilot\r\n"
    "HOGTYGLIDERTYPE: Ozone Rush\r\n"
    "HOGIDGLIDERID: D-1234\r\n"
    "HODTM100GPSDATUM: WGS-84\r\n"
    "HOCIDCOMPETITIONID: \r\n"
    "HOCCLCOMPETITION CLASS: Sport\r\n"
    "HOSITSite: \r\n";
// The second trailer line is built from download_time in request_for.
const char* const kTrailer =
    "LXZT Zentrak version 4.77\r\n"
    "LXZT Downloaded 2019-06-16  08:05:09\r\n";

TEST(IgcEncode, WritesEveryRecordByteExact) {
    const std::vector<TrackPoint> points = two_positions();
    IgcEncoded out;
    const int length = igc_encode(request_for(points), out);
    // Each B record holds the time, latitude as degrees and thousandths of a minute with N or S,
    // longitude likewise with E or W, validity A, a five-character pressure altitude (-0012,
    // 00123) and a five-digit GNSS altitude in metres (01235, and 00000 for the negative value).
    const std::string expected = std::string(kHeader) +
                                 "B1357154730123N12416789WA-001201235\r\n"
                                 "B1357164730123S02034567EA0012300000\r\n" +
                                 kTrailer;
    EXPECT_EQ(out.text, expected);
    // The return value is the byte count of the text, CR LF line ends included.
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_FALSE(out.is_signed);  // no sign request
}

TEST(IgcEncode, EnlOptionAddsTheExtensionAndAColumn) {
    const std::vector<TrackPoint> points = two_positions();
    IgcEncodeRequest r = request_for(points);
    r.add_enl = true;
    IgcEncoded out;
    igc_encode(r, out);
    const std::string expected = std::string(kHeader) +
                                 "I013638ENL\r\n"
                                 "B1357154730123N12416789WA-001201235003\r\n"
                                 "B1357164730123S02034567EA0012300000000\r\n" +
                                 kTrailer;
    EXPECT_EQ(out.text, expected);
}

// A default request has no serial and empty texts; the A record then ends in a bare space and the
// labelled H lines keep their labels with nothing after them.
TEST(IgcEncode, EmptyTextsAndNoSerialLeaveBareLabels) {
    const std::vector<TrackPoint> points = two_positions();
    IgcEncodeRequest r;
    r.points = points;
    IgcEncoded out;
    igc_encode(r, out);
    const std::vector<std::string> lines = igc_test::lines_of(out.text);
    ASSERT_GE(lines.size(), 9U);
    EXPECT_EQ(lines[0], "AXZT ");
    EXPECT_EQ(lines[2], "HOPLTPILOT: ");
    EXPECT_EQ(lines[8], "HOSITSite: ");
}

TEST(IgcEncode, SecurityRecordOnlyForTrustedTracksWithSignRequestAndKey) {
    const std::vector<TrackPoint> points = two_positions();
    // The result is dereferenced unchecked, so default settings are expected to give a key.
    const IgcKey key = *igc_key_from_settings(Settings{});
    struct Case {
        bool trusted, sign, with_key, signed_expected;
    };
    // Only the first case has trusted, sign and key all set; each other case drops exactly one of
    // them and must produce no signature.
    for (const Case c : {Case{true, true, true, true}, Case{false, true, true, false},
                         Case{true, false, true, false}, Case{true, true, false, false}}) {
        IgcEncodeRequest r = request_for(points);
        r.trusted = c.trusted;
        r.sign = c.sign;
        r.key = c.with_key ? &key : nullptr;
        IgcEncoded out;
        igc_encode(r, out);
        const std::vector<std::string> lines = igc_test::lines_of(out.text);
        // A G record is recognised as a last line of 17 characters starting with G; without
        // signing the last line is the second trailer line.
        const bool has_g = lines.back().size() == 17 && lines.back()[0] == 'G';
        EXPECT_EQ(out.is_signed, c.signed_expected) << c.trusted << c.sign << c.with_key;
        EXPECT_EQ(has_g, c.signed_expected) << c.trusted << c.sign << c.with_key;
    }
}

TEST(IgcEncode, EnlValues) {
    const struct {
        float depth;
        int enl;
    } cases[] = {{0.0F, 0}, {1.0F, 3}, {100.0F, 328}, {304.6F, 999}, {5000.0F, 999}, {-2.0F, 0}};
    for (const auto& c : cases) EXPECT_EQ(igc_enl_value(c.depth), c.enl) << c.depth;
}

TEST(IgcEncode, CheckValueIsTheReflectedCrcWithoutFinalInversion) {
    IgcCrc crc;
    crc.feed("123456789");
    // 0x340BC6D9 XOR 0xFFFFFFFF is 0xCBF43926, so only the final XOR of the standard CRC-32 is
    // left out.
    EXPECT_EQ(crc.value(), 0x340BC6D9U);  // the well-known 0xCBF43926, not inverted
}

TEST(IgcNames, LongAndShortNames) {
    const SystemTime nov30{2009, 11, 0, 30, 0, 0, 0, 0};
    const SystemTime feb1{2010, 2, 0, 1, 0, 0, 0, 0};
    // The short name packs year, month and day into one base-36 digit each (9, B for 11, U for
    // 30), then a fixed X, the serial ABC and the flight number 12 as C.
    EXPECT_EQ(igc_short_name(nov30, "ABC", 12), "9BUXABCC.igc");
    // The long name spells the date in full and pads the flight number to two digits.
    EXPECT_EQ(igc_long_name(nov30, "XZT", "ABC", 12), "2009-11-30-XZT-ABC-12.igc");
    EXPECT_EQ(igc_long_name(feb1, "FLY", "05Q", 1), "2010-02-01-FLY-05Q-01.igc");
    // Flight 35 is the largest value one base-36 digit holds, written Z.
    EXPECT_EQ(igc_short_name(feb1, "05Q", 35), "021X05QZ.igc");
    EXPECT_EQ(base36_digit(9), '9');
    EXPECT_EQ(base36_digit(10), 'A');
}

}  // namespace
}  // namespace zk
