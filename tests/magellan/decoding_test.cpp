// Magellan sentences on their own: framing, track points, waypoints, upload.
#include <gtest/gtest.h>

#include <string>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "devices/magellan/pmgn_sentences.h"

namespace zk::magellan {
namespace {

// Feeds bytes until the framer reports something other than 0, so no byte after the first complete
// or failed sentence is fed; text, when given, receives the sentence between '$' and '*'.
int frame(std::string_view bytes, std::string* text = nullptr) {
    SentenceFramer framer;
    int last = 0;
    for (const char c : bytes) {
        last = framer.feed(static_cast<uint8_t>(c));
        if (last != 0) break;
    }
    if (text != nullptr) *text = framer.text();
    return last;
}

TEST(MagellanFraming, CompleteSentencesAndEachFramingError) {
    std::string text;
    // Bytes before '$' are skipped. The later results name each framing failure: 2 a non-hex
    // checksum digit, 3 LF without CR, 4 CR followed by something other than LF, 5 a checksum that
    // does not match.
    EXPECT_EQ(frame("noise$PMGNCMD,END*3D\r\n", &text), 1);
    EXPECT_EQ(text, "PMGNCMD,END");
    EXPECT_EQ(frame("$PMGNCMD,END*3d\r\n"), 1) << "lower-case digits";
    EXPECT_EQ(frame("$PMGNCMD,END*3G\r\n"), 2);
    EXPECT_EQ(frame("$PMGNCMD,END*3D\n"), 3);
    EXPECT_EQ(frame("$PMGNCMD,END*3D\rX"), 4);
    EXPECT_EQ(frame("$PMGNCMD,END*3C\r\n"), 5);
}

// Returns the point even when decoding fails; result carries decode_track_point's code, 0 for a
// decoded point, 1 for a skipped one, negative for a format error.
TrackPoint point_of(const std::string& body, int& result) {
    TrackPoint p;
    const auto fields = split_fields(body);
    result = decode_track_point(fields, p);
    return p;
}

TEST(MagellanTrackPoint, TimeRoundingUnitsAndHemispheres) {
    int result = 0;
    // Altitude 01000 in feet is 304.8 m, held in tenths of a metre as 3048; time 120000.5 rounds
    // up to 12:00:01, and date 150722 reads as day, month, two-digit year.
    const TrackPoint p = point_of("PMGNTRK,4612.345,N,00630.500,W,01000,F,120000.5,A,,150722", result);
    ASSERT_EQ(result, 0);
    SystemTime day{};
    day.year = 2022;
    day.month = 7;
    day.day = 15;
    EXPECT_EQ(p.time, timestamp_from_date(day) + 12 * 3600 + 1);
    EXPECT_EQ(p.gps_altitude, 3048);
    EXPECT_NEAR(semicircles_to_degrees(p.latitude), 46 + 12.345 / 60, 1e-7);
    EXPECT_NEAR(semicircles_to_degrees(p.longitude), -(6 + 30.5 / 60), 1e-7);
    // The sentence carries no pressure altitude, so that field stays at 0.
    EXPECT_EQ(p.pressure_altitude, 0);

    // 120000.49 rounds down to 12:00:00, 161 m becomes 1610, and S makes the latitude negative.
    const TrackPoint m = point_of("PMGNTRK,4612.345,S,00630.500,E,00161,M,120000.49,A,,150722", result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(m.time, timestamp_from_date(day) + 12 * 3600);
    EXPECT_EQ(m.gps_altitude, 1610);
    EXPECT_LT(m.latitude, 0);

    // Status V instead of A returns 1 rather than a negative code.
    point_of("PMGNTRK,4612.345,N,00630.500,E,00161,M,120000,V,,150722", result);
    EXPECT_EQ(result, 1) << "a fix that is not valid is skipped";
}

TEST(MagellanTrackPoint, FormatErrorCodes) {
    struct Case {
        const char* body;
        int code;
    };
    // The codes rise in the order of the fields: for each field, a truncated sentence and a
    // malformed value get neighbouring codes, and 90 degrees of latitude, hour 25 and a
    // seven-digit date are rejected.
    const Case cases[] = {
        {"PMGNTRK", 1},
        {"PMGNTRK,46x2.345,N,00630.500,E,00161,M,120000,A,,150722", 2},
        {"PMGNTRK,9000.000,N,00630.500,E,00161,M,120000,A,,150722", 3},
        {"PMGNTRK,4612.345", 4},
        {"PMGNTRK,4612.345,E,00630.500,E,00161,M,120000,A,,150722", 5},
        {"PMGNTRK,4612.345,N", 6},
        {"PMGNTRK,4612.345,N,0063x.500,E,00161,M,120000,A,,150722", 7},
        {"PMGNTRK,4612.345,N,00630.500", 9},
        {"PMGNTRK,4612.345,N,00630.500,N,00161,M,120000,A,,150722", 10},
        {"PMGNTRK,4612.345,N,00630.500,E", 11},
        {"PMGNTRK,4612.345,N,00630.500,E,1x,M,120000,A,,150722", 12},
        {"PMGNTRK,4612.345,N,00630.500,E,00161", 13},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,K,120000,A,,150722", 14},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,M", 15},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,M,250000,A,,150722", 16},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,M,120000", 17},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,M,120000,A", 18},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,M,120000,A,", 19},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,M,120000,A,,15x722", 20},
        {"PMGNTRK,4612.345,N,00630.500,E,00161,M,120000,A,,1150722", 21},
    };
    for (const Case& c : cases) {
        int result = 0;
        point_of(c.body, result);
        // decode_track_point returns each code negated.
        EXPECT_EQ(result, -c.code) << c.body;
    }
}

TEST(MagellanWaypoint, UploadSentenceAndItsDecoding) {
    Waypoint w;
    // 46°12.345' south and 6°30.5' east, which the sentence must show as 4612.345,S and
    // 00630.500,E.
    w.latitude = radians_to_semicircles(-(46 + 12.345 / 60) * kDegreesToRadians);
    w.longitude = radians_to_semicircles((6 + 30.5 / 60) * kDegreesToRadians);
    // A negative altitude is written as 0000 and decodes back as 0.
    w.altitude = -12;
    w.set_id("ABC");
    w.set_comment("HILL TOP");
    const std::string sentence = waypoint_upload_sentence(w);
    // substr drops the last five characters: '*', the two checksum digits and CR LF.
    EXPECT_EQ(sentence.substr(0, sentence.size() - 5), "$PMGNWPL,4612.345,S,00630.500,E,0000,M,ABC,HILL TOP");
    SentenceFramer framer;
    int framed = 0;
    // Every byte is fed without stopping, so framed holds the result for the final LF.
    for (const char c : sentence) framed = framer.feed(static_cast<uint8_t>(c));
    ASSERT_EQ(framed, 1) << "the checksum matches";

    Waypoint back;
    ASSERT_EQ(decode_waypoint(split_fields(framer.text()), back), 0);
    EXPECT_EQ(back.id_text(), "ABC");
    EXPECT_EQ(back.comment_text(), "HILL TOP");
    EXPECT_EQ(back.altitude, 0);
    // One thousandth of a minute is 1/60000 degree, about 199 semicircles, which bounds the
    // rounding of the text coordinates.
    EXPECT_NEAR(back.latitude, w.latitude, 200);

    // 1000 feet is 304.8 m and decodes as 305 whole metres.
    EXPECT_EQ(decode_waypoint(split_fields("PMGNWPL,4612.345,N,00630.500,E,1000,F,ABC"), back), 0);
    EXPECT_EQ(back.altitude, 305);
    // Without an id field decoding fails with -15; an id holding lower-case letters and '*' fails
    // with -16.
    EXPECT_EQ(decode_waypoint(split_fields("PMGNWPL,4612.345,N,00630.500,E,1000,M"), back), -15);
    EXPECT_EQ(decode_waypoint(split_fields("PMGNWPL,4612.345,N,00630.500,E,1000,M,ab*c"), back), -16);
}

}  // namespace
}  // namespace zk::magellan
