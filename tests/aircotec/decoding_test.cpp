// Aircotec formats decoded on their own: MXP lines, the Top Navigator log
// file (also as a saved .tnc file), waypoint records and text lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/model/system_time.h"
#include "core/ui/scripted_ui.h"
#include "devices/aircotec/mxp_decoder.h"
#include "devices/aircotec/waypoint_records.h"
#include "formats/tracks/topnav_log.h"
#include "formats/tracks/track_readers.h"
#include "sim/aircotec/aircotec_instrument.h"
#include "sim/igc_fixes.h"

namespace zk {
namespace {

// Adds the XOR of all characters as two uppercase hex digits. For example, "AB" gives 0x41 ^ 0x42
// = 0x03, so the result is "AB03".
std::string with_xor(std::string text) {
    uint8_t sum = 0;
    for (const char c : text) sum ^= static_cast<uint8_t>(c);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return text + hex;
}

std::string mxp_header(const char* id, int count, char format) {
    char text[48];
    // The 36 characters before the checksum are: id (0-2), 1234ABCD (3-10), 00, the date 220716
    // (13-18), the time 100509, "01", the record count as four hex digits, "01", the format
    // character and "00". The expected descriptions show the version taken from 1234 and the
    // serial number 43981, which is hex ABCD.
    std::snprintf(text, sizeof text, "%s1234ABCD00220716100509" "01%04X01%c00", id, count, format);
    return with_xor(text);
}

std::string mxp_line(int record, int offset, int lat, int lon, int alt) {
    char text[48];
    // Masking gives negative values in two's complement, so -24000 becomes FFA240 in six digits
    // and an altitude of -3 becomes FFFD.
    std::snprintf(text, sizeof text, "%04X%04X01%06X%06X%04X", record, offset, lat & 0xFFFFFF, lon & 0xFFFFFF,
                  alt & 0xFFFF);
    return with_xor(text);
}

// Builds the expected timestamp through the same timestamp_from_date the decoders are compared
// against.
uint32_t at(int year, int month, int day, int h, int m, int s) {
    SystemTime t{};
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(m);
    t.second = static_cast<uint16_t>(s);
    return timestamp_from_date(t);
}

TEST(AircotecMxp, HeaderAndPositions) {
    aircotec::MxpDecoder xc(false, 7200);
    ASSERT_EQ(xc.feed_line(mxp_header("@xc", 2, '1')), 0);
    EXPECT_EQ(xc.description(), "XC Trainer V1.2-34, S/N 43981");
    EXPECT_EQ(xc.format(), 1);
    // Positions count 24000 per degree: 1104000 / 24000 = 46.
    ASSERT_EQ(xc.feed_line(mxp_line(1, 0, 1104000, -24000, 1500)), 0);  // 46 N, 1 W
    EXPECT_FALSE(xc.complete());
    ASSERT_EQ(xc.feed_line(mxp_line(2, 5, 1104001, -24000, -3)), 0);
    // The header announced 2 records, so the decoder is complete after the second.
    EXPECT_TRUE(xc.complete());
    const std::vector<TrackPoint>& p = xc.positions();
    EXPECT_EQ(p[0].time, at(2022, 7, 16, 10, 5, 9));  // no UTC offset for the XC Trainer
    EXPECT_EQ(p[1].time, p[0].time + 5);
    EXPECT_EQ(p[0].flags, kSegmentStart);
    // 497.1026962963 is 2^31 / 180 / 24000, the semicircles in one 1/24000 degree.
    EXPECT_EQ(p[0].latitude, static_cast<int32_t>(std::lround(1104000 * 497.1026962963)));
    EXPECT_EQ(p[0].longitude, static_cast<int32_t>(std::lround(-24000 * 497.1026962963)));
    EXPECT_EQ(p[0].gps_altitude, 15000);
    // The 16-bit altitude is sign-extended and scaled by ten, so FFFD gives -30.
    EXPECT_EQ(p[1].gps_altitude, -30);
    // A format '1' header leaves the pressure altitude 0. The format '0' decoder below puts the
    // altitude field into pressure altitude instead.
    EXPECT_EQ(p[0].pressure_altitude, 0);

    // The Top Navigator's clock runs at local time: the offset is taken off.
    aircotec::MxpDecoder tn(true, 7200);
    // The header time is 10:05:09, and taking off 7200 s gives 08:05:09.
    ASSERT_EQ(tn.feed_line(mxp_header("@tn", 1, '0')), 0);
    EXPECT_EQ(tn.description(), "Top Navigator V1.234, S/N 43981");
    ASSERT_EQ(tn.feed_line(mxp_line(0, 0, 0, 0, 812)), 0);
    EXPECT_EQ(tn.positions()[0].time, at(2022, 7, 16, 8, 5, 9));
    EXPECT_EQ(tn.positions()[0].pressure_altitude, 812);

    aircotec::MxpDecoder empty(false, 0);
    // A header that announces zero records completes the transfer by itself.
    ASSERT_EQ(empty.feed_line(mxp_header("@xc", 0, '2')), 0);
    EXPECT_TRUE(empty.complete());
}

TEST(AircotecMxp, ErrorsByCode) {
    std::string bad_sum = mxp_header("@xc", 1, '2');
    // Index 37 is the last checksum digit, so flipping it breaks only the checksum.
    bad_sum[37] = bad_sum[37] == '0' ? '1' : '0';
    std::string bad_date = mxp_header("@xc", 1, '2');
    // Characters 15-16 are the month, set to 13. The checksum is then recomputed over the first 36
    // characters, so only the date is bad.
    bad_date.replace(15, 2, "13");
    bad_date = with_xor(bad_date.substr(0, 36));
    struct Case {
        std::vector<std::string> lines;
        int code;
    };
    // In order, the cases are: a line that is too short gives 2, a wrong checksum gives 4, an
    // "@tn" header sent to an XC Trainer decoder gives 5, month 13 gives 7, record numbers jumping
    // from 2 to 4 or starting at 2 give 12, and non-hex latitude digits give 14.
    const Case cases[] = {
        {{"@xc12"}, 2},
        {{bad_sum}, 4},
        {{mxp_header("@tn", 1, '2')}, 5},
        {{bad_date}, 7},
        {{mxp_header("@xc", 9, '1'), mxp_line(1, 0, 0, 0, 0), mxp_line(2, 1, 0, 0, 0), mxp_line(4, 2, 0, 0, 0)}, 12},
        {{mxp_header("@xc", 9, '1'), mxp_line(2, 0, 0, 0, 0)}, 12},
        {{mxp_header("@xc", 9, '1'), with_xor("0001000001XXXXXX0000000000")}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        aircotec::MxpDecoder decoder(false, 0);
        int code = 0;
        for (const std::string& line : c.lines) {
            code = decoder.feed_line(line);
            // Only the first non-zero code is kept, since the decoder is not fed past an error.
            if (code != 0) break;
        }
        EXPECT_EQ(code, c.code);
    }
    // A code with no known text falls back to "Unknown error".
    EXPECT_EQ(aircotec::mxp_error_text(12), "E202 Bad record number sequence");
    EXPECT_EQ(aircotec::mxp_error_text(40), "E202 Unknown error");
}

std::string log_header(char format) {
    // The format character follows "@TN0", and the whole header is 78 characters long, as asserted
    // below.
    std::string h = "@TN0";
    h += format;
    h += "00FF000000220716" + std::string(8, '0') + "00" + std::string(11, '0') + std::string(28, '0') + "00" +
         std::string(6, '0');
    return h;
}

std::string log_position(int lat, int lon, int alt) {
    char text[40];
    // A position record is six hex digits of latitude, six of longitude, four of altitude and 14
    // zeros, 30 characters in all.
    std::snprintf(text, sizeof text, "%06X%06X%04X00000000000000", lat & 0xFFFFFF, lon & 0xFFFFFF, alt & 0xFFFF);
    return text;
}

TEST(TopNavLog, BlocksWithErrorsAlignToTheirEnd) {
    TopNavLogParser parser(0, true);
    ASSERT_EQ(log_header('1').size(), 78U);
    // Text before the header is skipped rather than rejected.
    EXPECT_EQ(parser.feed_line("junk before the header"), TopNavLogParser::Step::More);
    EXPECT_EQ(parser.feed_line(log_header('1')), TopNavLogParser::Step::More);
    EXPECT_EQ(parser.feed_line("100000000000AC0"), TopNavLogParser::Step::Error);  // 15 characters
    TopNavLogParser p(0, true);
    p.feed_line(log_header('1'));
    // The 14-character line starts a block at 10:00:00. The two "bad" lines that follow still take
    // record slots 0 and 1.
    ASSERT_EQ(p.feed_line("1000000000" "0AC0"), TopNavLogParser::Step::More);
    p.feed_line("bad");
    p.feed_line("bad");
    // These 28 good positions fill slots 2 to 29, so the first is timed t + 2 and carries altitude
    // 1002, which reads back as 10020.
    for (int i = 2; i < 30; ++i) p.feed_line(log_position(276000 + i, 6000, 1000 + i));
    // The next block starts at 10:00:30 with one position. That makes 28 + 1 = 29 points in all,
    // and only the first block counts as having errors.
    ASSERT_EQ(p.feed_line("1000300000" "0AC0"), TopNavLogParser::Step::More);
    p.feed_line(log_position(1, 2, 3));
    ASSERT_EQ(p.feed_line("@EOF"), TopNavLogParser::Step::End);
    const std::vector<TrackPoint>& got = p.positions();
    ASSERT_EQ(got.size(), 29U);
    const uint32_t t = at(2022, 7, 16, 10, 0, 0);
    EXPECT_EQ(got[0].time, t + 2);
    EXPECT_EQ(got[27].time, t + 29);
    EXPECT_EQ(got[0].gps_altitude, 10020);
    EXPECT_EQ(got[0].flags, kSegmentStart);
    EXPECT_EQ(got[1].flags, 0);
    EXPECT_EQ(got[28].time, t + 30);
    EXPECT_EQ(p.blocks_with_errors(), 1);

    struct Case {
        std::vector<std::string> lines;
        int code;
    };
    const std::string pos = log_position(0, 0, 0);
    const Case cases[] = {
        {{"100000" "00000AC0", pos, "100020" "00000AC0"}, 2},                    // 20 s apart
        {{"100000" "00000AC0", pos, "bad", pos, "@EOF"}, 10},                    // a gap in the last block
    };
    for (const Case& c : cases) {
        TopNavLogParser q(0, true);
        q.feed_line(log_header('1'));
        int code = 0;
        for (const std::string& line : c.lines) {
            if (q.feed_line(line) == TopNavLogParser::Step::Error) {
                code = q.code();
                break;
            }
        }
        EXPECT_EQ(code, c.code);
    }
    TopNavLogParser many(0, true);
    many.feed_line(log_header('1'));
    many.feed_line("100000" "00000AC0");
    int code = 0;
    // A block that keeps going without a new header ends in code 3 within 41 positions.
    for (int i = 0; i < 41 && code == 0; ++i) {
        if (many.feed_line(pos) == TopNavLogParser::Step::Error) code = many.code();
    }
    EXPECT_EQ(code, 3);
}

TEST(TopNavLog, SavedFileReadsBackToTheEncodedFlight) {
    ScriptedUi ui;
    App app(ui);
    // The reader's UTC offset setting matches the encoder's 3600 s, so the times compare directly.
    app.settings.set_number("UtcOffsetForTN", 3600);
    sim::AircotecConfig config;
    config.mode = sim::AircotecMode::LogFile;
    config.format = 2;
    config.utc_offset = 3600;
    config.fixes = sim::igc_fixes(sim::read_whole_file(std::string(ZK_SHARED_DIR) + "/flights/discontinuity.igc"));
    const sim::AircotecTransfer transfer = sim::topnav_log_file(config);
    std::string file;
    for (const std::string& line : transfer.lines) file += line;
    TrackRead read;
    ASSERT_EQ(read_tnc_track(app, file, read), static_cast<int>(transfer.kept.size())) << ui.boxes.size();
    // At least nine tenths of the fixes must survive the encoding, so that the comparison covers
    // most of the flight.
    ASSERT_GT(transfer.kept.size(), config.fixes.size() * 9 / 10);
    for (std::size_t i = 0; i < transfer.kept.size(); ++i) {
        const sim::IgcFix& f = transfer.kept[i];
        ASSERT_EQ(read.points[i].time, f.time) << i;
        // 1988.410785185 is 2^31 / 180 / 6000, the semicircles in one 1/6000 degree.
        ASSERT_EQ(read.points[i].latitude, static_cast<int32_t>(std::lround(f.latitude * 1988.410785185))) << i;
        ASSERT_EQ(read.points[i].longitude, static_cast<int32_t>(std::lround(f.longitude * 1988.410785185))) << i;
        ASSERT_EQ(read.points[i].gps_altitude, f.gps_altitude * 10) << i;
        ASSERT_EQ(read.points[i].pressure_altitude, f.pressure_altitude) << i;
    }
    EXPECT_FALSE(read.utc);
    EXPECT_FALSE(read.pressure);

    struct Case {
        std::string text;
        const char* message;
    };
    // Each malformed file must read as zero points and show the listed message in a box with the
    // reader's caption.
    const Case cases[] = {
        {"nothing here\r\n", "Missing start record"},
        {log_header('1') + "\r\n100000" "00000AC0\r\n", "Missing end-of-file record"},
        {log_header('1') + "\r\n" + std::string(120, 'x') + "\r\n", "Error 1 on line 2"},
        {log_header('1') + "\r\n@EOF\r\n", "Error 1 on block line 2"},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        EXPECT_EQ(read_tnc_track(app, c.text, read), 0);
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes.back().text, c.message);
        EXPECT_EQ(ui.boxes.back().caption, "Reading Top Navigator Log File");
    }
}

TEST(AircotecWaypoints, BinaryRecordsAndTextLines) {
    Waypoint w;
    w.set_id("SALEVE");
    w.altitude = -5;
    w.latitude = radians_to_semicircles(-33.9189 * kDegreesToRadians);
    w.longitude = radians_to_semicircles(6.1432 * kDegreesToRadians);
    const auto record = aircotec::encode_waypoint_record(w);
    // The record is 30 bytes, ending with '\r' at index 29. The name fills bytes 7 to 17, padded
    // with spaces to 11 characters.
    EXPECT_EQ(record[5], 0);
    EXPECT_EQ(record[6], 0);
    EXPECT_EQ(std::string(record.begin() + 7, record.begin() + 18), "SALEVE     ");
    EXPECT_EQ(record[4], 0x81);
    EXPECT_EQ(record[29], '\r');
    Waypoint back;
    ASSERT_EQ(aircotec::decode_waypoint_record(record, 99, back), 0);
    EXPECT_EQ(back.id_text(), "SALEVE");
    // The allowed error is half of one 1/6000 degree step in semicircles, plus one for rounding.
    EXPECT_NEAR(back.latitude, w.latitude, 1988.41 / 2 + 1);
    EXPECT_NEAR(back.longitude, w.longitude, 1988.41 / 2 + 1);
    EXPECT_EQ(back.time, 99U);
    auto broken = record;
    broken[10] ^= 1;
    // A flipped bit inside the checksummed bytes gives code 2.
    EXPECT_EQ(aircotec::decode_waypoint_record(broken, 0, back), 2);
    broken = record;
    broken[1] = 'x';
    // The checksum does not cover bytes 0-1.
    EXPECT_EQ(aircotec::decode_waypoint_record(broken, 0, back), 4);

    // Trailing underscores are cut from the name, and the negative altitude -12 reads back as 0.
    ASSERT_TRUE(aircotec::parse_text_waypoint("LAUNCH__ 1 TPT N 46 12 20 E 006 08 35 -12 m", 5, back));
    EXPECT_EQ(back.id_text(), "LAUNCH");
    EXPECT_EQ(back.altitude, 0);
    EXPECT_EQ(back.comment_text(), "");
    // 4.848136811095e-6 is one arc-second in radians, so the latitude is 46 12 20 counted in
    // seconds.
    EXPECT_EQ(back.latitude, radians_to_semicircles((46 * 3600 + 12 * 60 + 20) * 4.848136811095e-6));
    ASSERT_TRUE(aircotec::parse_text_waypoint("AB_ 1 TPT S 1 0 0 W 2 0 0 12 m", 5, back));
    EXPECT_EQ(back.id_text(), "AB");
    // S and W make the coordinates negative.
    EXPECT_LT(back.latitude, 0);
    EXPECT_LT(back.longitude, 0);
    // Each of these lines is rejected: one in feet, one with latitude 90, one whose name is only
    // underscores, and one with WPT in place of TPT.
    for (const char* line : {"LAUNCH 1 TPT N 46 12 20 E 006 08 35 1200 ft", "LAUNCH 1 TPT N 90 0 0 E 6 8 35 1200 m",
                             "___ 1 TPT N 46 12 20 E 006 08 35 1200 m", "LAUNCH 1 WPT N 46 12 20 E 006 08 35 1200 m"}) {
        EXPECT_FALSE(aircotec::parse_text_waypoint(line, 0, back)) << line;
    }
}

}  // namespace
}  // namespace zk

#include "devices/aircotec/utc_offset.h"

namespace zk {
namespace {

TEST(TopNavUtcOffset, HalfHoursTakeTheSignOfTheHours) {
    struct Case {
        int hours;
        bool half;
        int32_t seconds;
    };
    // The half hour takes the sign of the hours: -3 with a half gives -12600, and 0 with a half
    // gives +1800. Each case must also round-trip through utc_offset_choice.
    const Case cases[] = {{2, false, 7200}, {2, true, 9000}, {-3, true, -12600}, {0, true, 1800}, {-12, false, -43200}};
    for (const Case& c : cases) {
        EXPECT_EQ(aircotec::utc_offset_seconds({c.hours, c.half}), c.seconds);
        const aircotec::UtcOffsetChoice back = aircotec::utc_offset_choice(c.seconds);
        EXPECT_EQ(back.hours, c.hours);
        EXPECT_EQ(back.half, c.half);
    }
}

}  // namespace
}  // namespace zk
