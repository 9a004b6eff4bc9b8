// The text side of the Flytec protocol: requests, product data, the track
// list lines, the IGC download decoder and the waypoint sentences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "formats/igc/igc_download_decoder.h"
#include "devices/flytec/pbr_sentences.h"
#include "devices/flytec/product_data.h"
#include "devices/flytec/track_list_line.h"
#include "devices/flytec/waypoint_sentence.h"

namespace zk::flytec {
namespace {

// Checks the Flytec text protocol pieces without any link: the fixed request sentences, model
// names and track-list support by product and version, cleaned product fields and the identity
// built from them, PBRTL track-list lines, the IGC download decoder, and the PBRWPS parser and
// PBRWPR upload sentence. stamp builds expected timestamps from calendar fields through
// timestamp_from_date. feed_text and parse_all push a string through a byte-wise parser and stop
// at the first byte whose result ends the input, so each case sees that result.
uint32_t stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    SystemTime t{};
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    return timestamp_from_date(t);
}

TEST(FlytecRequests, FixedRequestsCarryTheirChecksums) {
    EXPECT_EQ(pbr_sentence("PBRSNP,"), kProductRequest);
    EXPECT_EQ(pbr_sentence("PBRTL,"), kTrackListRequest);
    EXPECT_EQ(pbr_sentence("PBRIGC,"), kLatestFlightRequest);
    EXPECT_EQ(pbr_sentence("PBRWPS,"), kWaypointsRequest);
    // Flight numbers are sent as two digits, 0 as "00".
    EXPECT_EQ(flight_request(0), "$PBRTR,00*6A\r\n");
    EXPECT_EQ(flight_request(42), pbr_sentence("PBRTR,42"));
}

TEST(FlytecProduct, ModelNamesAndTrackListSupport) {
    struct Case { const char* product; const char* version; const char* model; bool list; };
    // Track-list support can hang on the version: the Compeo gets it from 2.20 and the Competino
    // from 1.14, while a product that only contains a known name keeps the model name but gets no
    // list.
    const Case cases[] = {
        {"COMPEO", "2.19", "Compeo", false},
        {"COMPEO", "2.20", "Compeo", true},
        {"COMPEO+", "1.00", "Compeo+", true},
        {"COMPETINO", "1.13", "Competino", false},
        {"COMPETINO", "1.14", "Competino", true},
        {"COMPETINO+", "0.1", "Competino+", true},
        {"IQ COMPETINO+ X", "9.9", "Competino+", false},  // contained, not equal: no list
        {"5020", "1.20", "5020", true},
        {"5030", "2.19", "5030", false},
        {"6030", "", "6030", true},
        {"GALILEO", "3.00", "Galileo", true},
        {"FLYTEC 6020 GPS", "1.0", "6020", false},
        {"ZENO", "9.99", "Unknown", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        EXPECT_EQ(model_name(c.product), c.model);
        EXPECT_EQ(uses_track_list(c.product, c.version), c.list);
    }
}

TEST(FlytecProduct, FieldsAreCutCleanedAndFormIdentity) {
    const ProductData p = make_product_data("  compeo+   gps  xx yy zz", "Hans  Muster", "0123  456789", "2.30  b");
    // The first 16 characters, "  compeo+   gps ", lose their runs of spaces and outer spaces and
    // become upper case; serial and version collapse the same way, and the version keeps its
    // trailing space.
    EXPECT_EQ(p.product_name, "COMPEO+ GPS");  // cut at 16, runs collapsed, trimmed, upper case
    EXPECT_EQ(p.pilot_name, "Hans Muster");
    EXPECT_EQ(p.serial_number, "0123 4");
    EXPECT_EQ(p.software_version, "2.30 ");
    const InstrumentIdentity id = make_identity(make_product_data("COMPEO+", "P", "01234", "2.30"));
    EXPECT_EQ(id.instrument_name, "Compeo+");
    EXPECT_EQ(id.instrument_description, "COMPEO+ SN01234 SW2.30");
    EXPECT_EQ(id.owner_tag, "Compeo+: 01234");
    EXPECT_EQ(device_line(make_product_data("COMPEO+", "P", "01234", "2.30")), "COMPEO+, SN01234, SW2.30");
}

TEST(FlytecTrackList, LinesAndTheirChecks) {
    struct Case { std::string body; const char* error; };
    // A leap day passes in 2024 but not 2023, spaces around numbers and a one-digit hour pass,
    // while a one-digit day, hour 24, minute 60 in the duration, or a missing field fails.
    const Case cases[] = {
        {"PBRTL,3,0,14.08.22,10:05:00,02:30:15", nullptr},
        {"PBRTL, 3 ,1,29.02.24, 9 : 5 : 0 ,0:0:1", nullptr},
        {"PBRTL,3,100,14.08.22,10:05:00,xx", nullptr},  // flight 100: duration not checked
        {"PBRTX,3,0,14.08.22,10:05:00,02:30:15", "Bad NMEA identifier"},
        {"PBRTL,x,0,14.08.22,10:05:00,02:30:15", "Bad track count parameter"},
        {"PBRTL,3,,14.08.22,10:05:00,02:30:15", "Bad track index parameter"},
        {"PBRTL,3,0,29.02.23,10:05:00,02:30:15", "Bad track date parameter"},
        {"PBRTL,3,0,31.04.22,10:05:00,02:30:15", "Bad track date parameter"},
        {"PBRTL,3,0,30.02.24,10:05:00,02:30:15", "Bad track date parameter"},
        {"PBRTL,3,0,1.08.22,10:05:00,02:30:15", "Bad track date parameter"},
        {"PBRTL,3,0,14.13.22,10:05:00,02:30:15", "Bad track date parameter"},
        {"PBRTL,3,0,14.08.22,24:05:00,02:30:15", "Bad track time parameter"},
        {"PBRTL,3,0,14.08.22,10:05:00x,02:30:15", "Bad track time parameter"},
        {"PBRTL,3,0,14.08.22,10:05,02:30:15", "Bad track time parameter"},
        {"PBRTL,3,0,14.08.22,10:05:00,02:60:15", "Bad track duration parameter"},
        {"PBRTL,3,0,14.08.22,10:05:00", "NMEA line parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string line = pbr_sentence(c.body);
        // The parser takes the line without its terminator.
        line.resize(line.size() - 2);  // without CR LF
        TrackListEntry entry;
        const char* error = parse_track_list_line(line, entry);
        if (c.error == nullptr) {
            EXPECT_EQ(error, nullptr);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error, c.error);
        }
    }
    TrackListEntry entry;
    std::string line = pbr_sentence("PBRTL,3,2,14.08.22,10:05:00,02:30:15");
    line.resize(line.size() - 2);
    ASSERT_EQ(parse_track_list_line(line, entry), nullptr);
    EXPECT_EQ(entry.count, 3);
    EXPECT_EQ(entry.number, 2);
    EXPECT_EQ(entry.start, stamp(2022, 8, 14, 10, 5, 0));
    // 2 h 30 min 15 s is 9015 seconds.
    EXPECT_EQ(entry.duration, 2U * 3600 + 30 * 60 + 15);
    // The same line with *00 as its checksum must be refused.
    EXPECT_NE(parse_track_list_line("$PBRTL,3,2,14.08.22,10:05:00,02:30:15*00", entry), nullptr);
}

// Returns the first step that is neither Continue nor Position, or the last step when the text
// runs out.
IgcDownloadDecoder::Step feed_text(IgcDownloadDecoder& d, std::string_view text) {
    IgcDownloadDecoder::Step last = IgcDownloadDecoder::Step::Continue;
    for (const char c : text) {
        last = d.feed(static_cast<uint8_t>(c));
        if (last != IgcDownloadDecoder::Step::Continue && last != IgcDownloadDecoder::Step::Position) break;
    }
    return last;
}

TEST(FlytecIgcDecoder, DecodesPositionsAcrossMidnightAndBothDateForms) {
    for (const char* date_line : {"HFDTE311222\r\n", "HFDTEDATE:311222,01\r\n"}) {
        SCOPED_TRACE(date_line);
        IgcDownloadDecoder d;
        // The second fix is four seconds after the first but past midnight, so its time must land
        // on the next day; the altitude fields carry signs, and two G records follow.
        const std::string text = std::string("AXFLABC extra\r\n") + date_line +
                                 "B2359584612345N00612345WA0123401300\r\n"
                                 "B0000024612345S17959999EA-0012-0005extension\r\n"
                                 "LXXX comment\r\nGABCDEF\r\nG123\r\n";
        feed_text(d, text);
        ASSERT_EQ(d.positions().size(), 2U);
        EXPECT_EQ(d.manufacturer(), "XFL");
        EXPECT_EQ(d.logger_id(), "ABC");
        EXPECT_EQ(d.g_record_count(), 2);
        const uint32_t base = stamp(2022, 12, 31);
        const TrackPoint& a = d.positions()[0];
        const TrackPoint& b = d.positions()[1];
        EXPECT_EQ(a.flags, kSegmentStart);
        EXPECT_EQ(a.time, base + 23 * 3600 + 59 * 60 + 58);
        EXPECT_EQ(d.start_time(), a.time);
        EXPECT_EQ(b.flags, 0);
        // The clock wrapping from 23:59:58 to 00:00:02 adds one day, 86400 s, to the date base.
        EXPECT_EQ(b.time, base + 86400 + 2);
        const double lat = (46 + 12.345 / 60) * kDegreesToRadians;
        EXPECT_EQ(a.latitude, radians_to_semicircles(lat));
        EXPECT_EQ(b.latitude, radians_to_semicircles(-lat));
        EXPECT_EQ(a.longitude, radians_to_semicircles(-(6 + 12.345 / 60) * kDegreesToRadians));
        EXPECT_EQ(b.longitude, radians_to_semicircles((179 + 59.999 / 60) * kDegreesToRadians));
        EXPECT_EQ(a.pressure_altitude, 1234);
        EXPECT_EQ(a.gps_altitude, 13000);
        EXPECT_EQ(b.pressure_altitude, -12);
        // "-0005" metres of GNSS altitude is stored as -50.
        EXPECT_EQ(b.gps_altitude, -50);
    }
}

TEST(FlytecIgcDecoder, FormatErrorNumbers) {
    const std::string good = "B1203004612345N00612345EA0123401300";
    // Offsets count from the character after 'B': 0 to 5 are the time, 6 to 12 latitude digits, 13
    // its hemisphere, 14 to 21 longitude digits, 22 its hemisphere, then validity, pressure and
    // GNSS altitude.
    auto with = [&](std::size_t offset, char c) {
        std::string s = good;
        s[1 + offset] = c;
        return s;
    };
    struct Case { std::string record; int error; bool dated = true; };
    const Case cases[] = {
        {"A12", 28}, {"AXF-123", 29},
        {"HFDTE0101xx", 1, false}, {"HFDTE01xx22", 2, false}, {"HFDTE011322", 3, false},
        {"HFDTEx10122", 4, false}, {"HFDTE320122", 5, false}, {"HFDTEDATE:01x122,01", 2, false},
        {good.substr(0, 34), 24},
        {with(33, 'x'), 7}, {with(24, 'x'), 7}, {with(20, 'x'), 8}, {with(18, 'x'), 9},
        {with(14, 'x'), 10}, {with(14, '2'), 11}, {with(22, 'N'), 12},
        {with(17, '6'), 9}, {with(11, 'x'), 13}, {with(9, 'x'), 14}, {with(8, '7'), 14}, {with(6, 'x'), 15}, {with(6, '9'), 16}, {with(13, 'E'), 17},
        {with(5, 'x'), 18}, {with(4, '6'), 19}, {with(3, 'x'), 20}, {with(2, '6'), 21},
        {with(1, 'x'), 22}, {with(0, '3'), 23},
        {good, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        IgcDownloadDecoder d;
        if (c.dated) feed_text(d, "HFDTE010122\r\n");
        EXPECT_EQ(feed_text(d, c.record + "\r\n"), IgcDownloadDecoder::Step::FormatError);
        EXPECT_EQ(d.error_value(), c.error);
    }
}

TEST(FlytecIgcDecoder, LineAssemblyLimits) {
    IgcDownloadDecoder d;
    // Blank CR and LF bytes are passed over, then a lower-case record type stops the decoder with
    // that byte as the error value.
    EXPECT_EQ(feed_text(d, "\r\n\n\rHFDTE010122\r\nb"), IgcDownloadDecoder::Step::BadRecordType);
    EXPECT_EQ(d.error_value(), 'b');
    IgcDownloadDecoder long_line;
    EXPECT_EQ(feed_text(long_line, "L" + std::string(80, 'x') + "\r\n"), IgcDownloadDecoder::Step::Continue);
    // A line of 81 characters passes, but 83 characters without a line end are too long.
    EXPECT_EQ(feed_text(long_line, "L" + std::string(82, 'x')), IgcDownloadDecoder::Step::TooLong);
}

std::string sentence_line(std::string_view body) { return pbr_sentence(body); }

// Returns 1 while a sentence is still incomplete, 0 when one is complete, or the negative error
// code, stopping at the first result at or below 0.
int parse_all(WaypointSentenceParser& p, std::string_view text) {
    int r = 1;
    for (const char c : text) {
        r = p.feed(static_cast<uint8_t>(c));
        if (r <= 0) break;
    }
    return r;
}

TEST(FlytecWaypoints, ParserAcceptsSentencesAndNumbersItsErrors) {
    WaypointSentenceParser p;
    // Bytes before a "$", a prefix that is not PBRWPS, and a sentence lacking its checksum digits
    // and line end all leave the parser waiting.
    ASSERT_EQ(parse_all(p, "noise$PBRX$PBRWPS,4612.345,N,00612.345,W,ab c,Some  Name,-12*"), 1);
    const std::string good = sentence_line("PBRWPS,4612.345,N,00612.345,W,ab c,Some  Name,-12");
    WaypointSentenceParser q;
    ASSERT_EQ(parse_all(q, good), 0);
    EXPECT_NEAR(q.waypoint().latitude, (46 + 12.345 / 60) * kDegreesToRadians, 1e-9);
    EXPECT_NEAR(q.waypoint().longitude, -(6 + 12.345 / 60) * kDegreesToRadians, 1e-9);
    EXPECT_EQ(q.waypoint().identifier, "ab c");
    EXPECT_EQ(q.waypoint().name, "Some  Name");
    EXPECT_EQ(q.waypoint().altitude, -12);

    struct Case { std::string text; int error; };
    // Each field has its own error code, from -1 for a latitude beyond range to -21 for a bad line
    // end; a bad or missing altitude gives -15 either way.
    const Case cases[] = {
        {"$PBRWPS,89600", -1}, {"$PBRWPS,46x", -2}, {"$PBRWPS,46.1x", -3}, {"$PBRWPS,46.1,X", -4},
        {"$PBRWPS,46.1,NX", -5}, {"$PBRWPS,1,N,179600", -6}, {"$PBRWPS,1,N,1x", -7},
        {"$PBRWPS,1,N,1.1x", -8}, {"$PBRWPS,1,N,1,X", -9}, {"$PBRWPS,1,N,1,EX", -10},
        {"$PBRWPS,1,N,1,E,ab\r", -11}, {"$PBRWPS,1,N,1,E,abcdefg", -12},
        {"$PBRWPS,1,N,1,E,,nam\n", -13}, {"$PBRWPS,1,N,1,E,," + std::string(18, 'n'), -14},
        {"$PBRWPS,1,N,1,E,,n,1-", -15}, {"$PBRWPS,1,N,1,E,,n,*", -15}, {"$PBRWPS,1,N,1,E,,n,123456", -16},
        {"$PBRWPS,1,N,1,E,,n,1*x", -17}, {"$PBRWPS,1,N,1,E,,n,1*0a", -18},
        {"$PBRWPS,1,N,1,E,,n,1*00\n", -19}, {"$PBRWPS,1,N,1,E,,n,1*00\r\r", -21},
        {"$PBRWPS,1,N,1,E,,n,1*00\r\n", -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WaypointSentenceParser r;
        EXPECT_EQ(parse_all(r, c.text), c.error);
    }
}

TEST(FlytecWaypoints, IdentifierAndNameRules) {
    struct Case { const char* identifier; const char* name; const char* id; const char* comment; };
    const Case cases[] = {
        {"tk1", "Takeoff  north", "TK1", "TAKEOFF NORTH"},
        {"", "landing zone", "LANDIN", "LANDING ZONE"},
        {"ab cd", "x", "AB", "X"},
        {"", "", "Z", ""},
    };
    for (const Case& c : cases) {
        ParsedWaypoint parsed;
        parsed.identifier = c.identifier;
        parsed.name = c.name;
        const Waypoint w = to_waypoint(parsed, 77);
        EXPECT_EQ(w.id_text(), c.id);
        EXPECT_EQ(w.comment_text(), c.comment);
        EXPECT_EQ(w.time, 77U);
    }
}

TEST(FlytecWaypoints, UploadSentenceRoundsCutsAndClamps) {
    Waypoint w;
    // -46°12.3456' rounds to 4612.346 S, and 7°0.0004' rounds down to 00700.000.
    w.latitude = radians_to_semicircles(-(46 + 12.3456 / 60) * kDegreesToRadians);
    w.longitude = radians_to_semicircles((7 + 0.0004 / 60) * kDegreesToRadians);
    w.altitude = -20;
    w.set_comment("A very long waypoint name");
    EXPECT_EQ(waypoint_upload_sentence(w),
              pbr_sentence("PBRWPR,4612.346,S,00700.000,E,,A very long waypo,0000"));
    w.altitude = 12345;
    w.set_comment("Hut");
    // An altitude above 9999 is sent as 9999.
    EXPECT_EQ(waypoint_upload_sentence(w),
              pbr_sentence("PBRWPR,4612.346,S,00700.000,E,,Hut              ,9999"));
    w.altitude = 0;
    // A comma or asterisk in the name becomes a space, so "Hut, upper*" is sent as "Hut  upper"
    // padded to 17.
    w.set_comment("Hut, upper*");
    EXPECT_EQ(waypoint_upload_sentence(w),
              pbr_sentence("PBRWPR,4612.346,S,00700.000,E,,Hut  upper       ,0000"));
}

}  // namespace
}  // namespace zk::flytec
