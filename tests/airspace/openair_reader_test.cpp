// The OpenAir reader: its state machine and messages as a table of cases,
// the values it derives, and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "airspace/ctr_text.h"
#include "airspace/openair_reader.h"

namespace zk::airspace {
namespace {

// One row of the table: a label for SCOPED_TRACE, the OpenAir text, the count parse_openair must
// return and, when that count is -1, the exact message it must leave behind.
struct Case {
    const char* name;
    const char* text;
    int count;            // expected result (-1: failure)
    const char* message;  // expected message on failure
};

// A valid square after the header lines.
#define SQUARE "DP 45:00:00 N 006:00:00 E\nDP 45:10:00 N 006:00:00 E\nDP 45:10:00 N 006:10:00 E\n"

const Case kCases[] = {
    {"empty text", "", 0, ""},
    {"comments and blank lines only", "* a\n\n   \n*AC D\n", 0, ""},
    {"lines before the first AN or AC are ignored", "XX junk\nDP nonsense\nAN A\n" SQUARE, 1, ""},
    {"AC-first style", "AC D\nAN A\n" SQUARE "AC C\nAN B\n" SQUARE, 2, ""},
    {"AN-first style", "AN A\nAC D\n" SQUARE "AN B\n" SQUARE, 2, ""},
    {"AC-first without a name", "AC D\n" SQUARE "AC C\nAN B\n" SQUARE, -1, "Missing airspace name"},
    {"empty AN", "AN   \n", -1, "Missing airspace name"},
    {"empty AC", "AC\n", -1, "Missing airspace name"},
    {"no segments before the next CTR", "AN A\nAL GND\nAN B\n" SQUARE, -1, "No segments in airspace (line 3)"},
    {"no segments at the end", "AN A\nAL GND\n", -1, "No segments in airspace (line 3)"},
    {"unknown record", "AN A\n" SQUARE "QQ 1\n", -1, "Unknown record type on line 5"},
    {"published records are skipped", "AN A\nAY CTR\nAF 123.5\nAG Tower\nAI x1\nAA NONE\nAX 7000\nAR x\n" SQUARE, 1,
     ""},
    {"AT SB SP are ignored", "AN A\nAT 45:00 N 6:00 E\nSB 1,2,3\nSP 0,1,2,3,4\n" SQUARE, 1, ""},
    {"TO and TC need a segment", "AN A\nTO x\n", -1, "No segments in airspace (line 2)"},
    {"DP after V X= is refused", "AN A\nV X=45:00:00 N 006:00:00 E\nDP 45:00:00 N 006:00:00 E\n", -1,
     "Expected a DB or DC record (line 3)"},
    {"bad DP position", "AN A\nDP 45:00:00 N\n", -1, "Bad position format on line 2"},
    {"seconds must stay below 60", "AN A\nDP 45:30:60 N 006:00:00 E\n", -1, "Bad position format on line 2"},
    {"latitude 90 is refused", "AN A\nDP 90:00 N 006:00:00 E\n", -1, "Bad position format on line 2"},
    {"longitude 180 is refused", "AN A\nDP 45:00 N 180:00 E\n", -1, "Bad position format on line 2"},
    {"minutes must stay below 60", "AN A\nDP 45:60 N 006:00 E\n", -1, "Bad position format on line 2"},
    {"DA without a centre", "AN A\nDA 2,0,90\n", -1, "Missing centre for DB record (line 2)"},
    {"DB without a centre", "AN A\nDB 45:00 N 6:00 E,45:01 N 6:00 E\n", -1, "Missing centre for DB record (line 2)"},
    {"DC without a centre", "AN A\nDC 2\n", -1, "Missing centre for DC record (line 2)"},
    {"DC right after a DB", "AN A\nV X=45:00 N 6:00 E\nDB 45:01 N 6:00 E,45:00 N 6:01 E\nDC 2\n", -1,
     "Missing centre for DC record (line 4)"},
    {"centre left pending at the end", "AN A\nV X=45:00 N 6:00 E\n", -1, "Missing DB or DC segment (line 3)"},
    {"two DB on one centre, then DP", "AN A\nV X=45:00 N 6:00 E\nDB 45:01 N 6:00 E,45:00 N 6:01 E\n"
     "DB 45:00 N 6:01 E,44:59 N 6:00 E\nDP 45:00 N 6:00 E\n", -1, "Expected a DB or DC record (line 5)"},
    {"two DB on one centre, then a third DB", "AN A\nV X=45:00 N 6:00 E\nDB 45:01 N 6:00 E,45:00 N 6:01 E\n"
     "DB 45:00 N 6:01 E,44:59 N 6:00 E\nDB 44:59 N 6:00 E,45:01 N 6:00 E\n", 1, ""},
    {"bad arc position", "AN A\nV X=45:00 N 6:00 E\nDB 45:01 N 6:00 E 45:00 N 6:01 E\n", -1,
     "Bad arc position format on line 3"},
    {"DA angle above 360", "AN A\nV X=45:00 N 6:00 E\nDA 2,0,361\n", -1, "Bad arc position format on line 3"},
    {"DA radius 0", "AN A\nV X=45:00 N 6:00 E\nDA 0,0,90\n", -1, "Bad arc position format on line 3"},
    {"DC radius 0", "AN A\nV X=45:00 N 6:00 E\nDC 0\n", -1, "Bad radius format on line 3"},
    {"DC radius 10001", "AN A\nV X=45:00 N 6:00 E\nDC 10001\n", -1, "Bad radius format on line 3"},
    {"DC with text after it", "AN A\nV X=45:00 N 6:00 E\nDC 2 nm\n", -1, "Bad radius format on line 3"},
    {"DC with a comment after it", "AN A\nV X=45:00 N 6:00 E\nDC 2*nm\n", 1, ""},
    {"bad V letter", "AN A\nV Q=1\n", -1, "Bad variable assignment format on line 2"},
    {"V without a value", "AN A\nV X=  \n", -1, "Bad variable assignment format on line 2"},
    {"V without '='", "AN A\nV X 45:00 N 6:00 E\n", -1, "Bad variable assignment format on line 2"},
    {"bad direction", "AN A\nV D=x\n", -1, "Bad direction format on line 2"},
    {"direction with text glued on", "AN A\nV D=+x\n", -1, "Bad direction format on line 2"},
    {"two centres", "AN A\nV X=45:00 N 6:00 E\nV X=45:00 N 6:00 E\n", -1, "Multiple V record types"},
    {"bad centre", "AN A\nV X=45:00 N\n", -1, "Bad position format on line 2"},
    {"T W Z variables are accepted", "AN A\nV T=1\nV W=2\nV Z=3\n" SQUARE, 1, ""},
    {"DY drops the CTR and what follows it", "AN A\n" SQUARE "AN B\nDY 1\nDP 1 2 3\nAN C\n" SQUARE, 3, ""},
    {"CR only line ends count no lines", "AN A\rDP 45:00 N 6:00 E\rDP 45:10 N 6:00 E\rQQ\r", -1,
     "Unknown record type on line 1"},
    {"DA right after a DP needs a centre", "AN A\nDP 45:00 N 6:00 E\nDA 1,0,90\n", -1,
     "Missing centre for DB record (line 3)"},
    {"CR LF line ends", "AN A\r\nDP 45:00 N 6:00 E\r\nDP 45:10 N 6:00 E\r\n", 1, ""},
    {"a NUL byte ends the text", "AN A\nDP 45:00 N 6:00 E\n\0QQ\n", 1, ""},
    {"lower-case keywords are unknown", "AN A\n" SQUARE "dp 45:00 N 6:00 E\n", -1, "Unknown record type on line 5"},
};

// In the CR-only row, QQ is reached as a record of its own, so a lone CR still separates records;
// the line counter never moves past 1.
TEST(OpenAirReader, StateMachineAndMessages) {
    for (const Case& c : kCases) {
        // One test covers every row, so each failure is tagged with the row name.
        SCOPED_TRACE(c.name);
        // Sizes taken from the literal so that an embedded NUL stays in the text.
        std::string text(c.text);
        // A std::string built from a const char* stops at the first NUL, so this row is rebuilt
        // with all 27 bytes: "AN A\n" (5), the 18-byte DP line, the NUL and "QQ\n". The expected
        // count of 1 then shows the reader stops at the NUL, since QQ would otherwise fail as an
        // unknown record.
        if (std::string_view(c.name) == "a NUL byte ends the text") text = std::string("AN A\nDP 45:00 N 6:00 E\n\0QQ\n", 27);
        std::vector<Ctr> ctrs;
        std::string message;
        // The result is the number of CTRs read, or -1 with the reason left in message.
        const int count = parse_openair(text, ctrs, message);
        // Printing message makes an unexpected failure show the reader's own reason.
        EXPECT_EQ(count, c.count) << message;
        if (c.count < 0) {
            EXPECT_EQ(message, c.message);
            // A failure must leave no partial CTRs behind.
            EXPECT_TRUE(ctrs.empty());
        }
    }
}

TEST(OpenAirReader, FieldsOfTheRecords) {
    const std::string text =
        "AN   Zone   Alpha  \nAL FL 65\nAH unlimited\n"
        "V D=-\nV X=45:00 N 6:00 E\nDB 45:01 N 6:00 E,45:00 N 6:01 E\n"  // centre used by an arc
        "DP 45:30:30.5 N 006:15,5 E\n"
        "V D=-\n"
        "DA 2.5km, 10, 100.5\n"               // around the DP, direction minus
        "DB 45:00 N 6:00 E ,45.5 S 6.25 W\n"  // minus still holds
        "DP 45.25N 6:00:00e\n"
        "DA 1,0,90\n"                         // a DP resets the direction
        "DC 2.5\n"                            // centre pending again: the last DP
        "AN Two\nAC ctr\nAL 3500ft AMSL\nAH GND\nV X=46:00 N 7:00 E\nDC 2,5 KM\n";
    std::vector<Ctr> ctrs;
    std::string message;
    // The first CTR holds seven segments in order: the DB on the V X= centre, the DP, the DA, the
    // DB, the second DP, the DA and the DC; V lines add none.
    ASSERT_EQ(parse_openair(text, ctrs, message), 2) << message;
    const Ctr& a = ctrs[0];
    // Blanks are trimmed and inner runs collapse to one space.
    EXPECT_EQ(a.name, "Zone Alpha");
    // Neither AC nor AY appears in the first CTR, so its class stays empty with code 0.
    EXPECT_EQ(a.class_text, "");
    EXPECT_EQ(a.class_code, 0);
    // "FL 65" counts in hundreds of feet, 65 × 100 = 6500, and "unlimited" gives 999999.
    EXPECT_EQ(a.floor_value, 6500);
    EXPECT_EQ(a.ceiling_value, 999999);
    // Here 1, the line of the AN that opened the CTR.
    EXPECT_EQ(a.start_line, 1);
    EXPECT_EQ(a.warning_distance, 200);
    ASSERT_EQ(a.segments.size(), 7U);
    EXPECT_EQ(a.segments[0].kind, kCtrArcByEnds);
    EXPECT_EQ(a.segments[0].direction, '-');
    EXPECT_EQ(a.segments[1].kind, kCtrPoint);
    // Degrees, minutes and seconds with a fraction on the seconds: 45 + 0.5 + 0.0084722 ≈
    // 45.5084722.
    EXPECT_NEAR(a.segments[1].latitude, 45 + 30 / 60.0 + 30.5 / 3600.0, 1e-12);
    // "006:15,5" has only degrees and minutes, with a comma as decimal mark: 6 + 15.5/60 ≈ 6.2583.
    EXPECT_NEAR(a.segments[1].longitude, 6 + 15.5 / 60.0, 1e-12);
    EXPECT_EQ(a.segments[2].kind, kCtrArcByAngles);
    // "2.5km" carries its own unit, so the radius is 2.5 × 1000 = 2500 m; the V D=- just before
    // the DA gives direction '-'.
    EXPECT_EQ(a.segments[2].radius, 2500);
    EXPECT_EQ(a.segments[2].direction, '-');
    EXPECT_DOUBLE_EQ(a.segments[2].start_bearing, 10.0);
    EXPECT_DOUBLE_EQ(a.segments[2].end_bearing, 100.5);
    EXPECT_DOUBLE_EQ(a.segments[2].latitude, a.segments[1].latitude);  // the DP is the centre
    EXPECT_EQ(a.segments[3].kind, kCtrArcByEnds);
    EXPECT_EQ(a.segments[3].direction, '-');
    // "45.5 S 6.25 W" is read as plain decimal degrees, and S and W turn into negative values.
    EXPECT_DOUBLE_EQ(a.segments[3].end_latitude, -45.5);
    EXPECT_DOUBLE_EQ(a.segments[3].end_longitude, -6.25);
    EXPECT_EQ(a.segments[5].direction, '+');
    EXPECT_EQ(a.segments[5].radius, 1852);  // 1 x 1852.185, rounded
    EXPECT_EQ(a.segments[6].kind, kCtrCircle);
    // 2.5 × 1852.185 = 4630.46, rounded to 4630 m.
    EXPECT_EQ(a.segments[6].radius, 4630);  // 2.5 nautical miles
    // The circle is centred on the last DP; "45.25N" shows the hemisphere letter may touch the
    // number.
    EXPECT_DOUBLE_EQ(a.segments[6].latitude, 45.25);
    const Ctr& b = ctrs[1];
    EXPECT_EQ(b.class_text, "ctr");
    // AC keeps its text as written, lower case included.
    EXPECT_EQ(b.class_code, 9);
    // "3500ft AMSL" gives the number before the unit, and GND gives 0.
    EXPECT_EQ(b.floor_value, 3500);
    EXPECT_EQ(b.ceiling_value, 0);
    // "2,5 KM" reads the decimal comma and the upper-case unit: 2.5 × 1000 = 2500 m.
    EXPECT_EQ(b.segments[0].radius, 2500);
}

// CTR A has no AC, so AY sets its class to R (code 7); B keeps D from its AC and its AY CTR is
// ignored.
TEST(OpenAirReader, AyGivesTheClassOnlyWithoutAc) {
    std::vector<Ctr> ctrs;
    std::string message;
    ASSERT_EQ(parse_openair("AN A\nAY R\n" SQUARE "AN B\nAC D\nAY CTR\n" SQUARE, ctrs, message), 2);
    EXPECT_EQ(ctrs[0].class_text, "R");
    EXPECT_EQ(ctrs[0].class_code, 7);
    EXPECT_EQ(ctrs[1].class_text, "D");
}

// Over-long texts are cut rather than refused: the name and floor text keep 50 characters, the
// class text 10.
TEST(OpenAirReader, LongTextsAreCut) {
    const std::string name(80, 'N');
    std::vector<Ctr> ctrs;
    std::string message;
    ASSERT_EQ(parse_openair("AC ABCDEFGHIJKLMNOP\nAN " + name + "\nAL " + name + "\n" SQUARE, ctrs, message), 1);
    EXPECT_EQ(ctrs[0].name.size(), 50U);
    EXPECT_EQ(ctrs[0].floor_text.size(), 50U);
    EXPECT_EQ(ctrs[0].class_text, "ABCDEFGHIJ");
    // The cut class text gets code 12, the same code ctr_class_code gives "CT" below.
    EXPECT_EQ(ctrs[0].class_code, 12);
}

// DY drops the CTR it appears in. The notice gets the line of that CTR's AN, 5, after the four
// lines of A. The return value still counts the dropped CTR, so the call returns 2 while ctrs
// keeps one.
TEST(OpenAirReader, DyNoticeNamesTheStartLine) {
    std::vector<int> notices;
    std::vector<Ctr> ctrs;
    std::string message;
    const DyNotice notice = [&](int line) { notices.push_back(line); };
    // As the table row with "DP 1 2 3" shows, lines after DY up to the next AN are not checked.
    ASSERT_EQ(parse_openair("AN A\n" SQUARE "AN B\nDY x\n", ctrs, message, notice), 2);
    EXPECT_EQ(notices, std::vector<int>{5});
    ASSERT_EQ(ctrs.size(), 1U);
    EXPECT_EQ(ctrs[0].name, "A");
}

// The same ctrs and message are reused across calls, so each check also covers what a call does
// with the previous call's leftovers.
TEST(OpenAirReader, HostileInput) {
    std::vector<Ctr> ctrs;
    std::string message;
    // A 1 MB line: refused as a bad position, nothing kept.
    EXPECT_EQ(parse_openair("AN A\nDP " + std::string(1 << 20, '4') + " N 6:00 E\n", ctrs, message), -1);
    EXPECT_EQ(message, "Bad position format on line 2");
    // A 1 MB name is accepted, since names are cut, not refused.
    EXPECT_EQ(parse_openair("AN " + std::string(1 << 20, 'x') + "\n" SQUARE, ctrs, message), 1);
    // Binary noise after a valid CTR.
    std::string noise = "AN A\n" SQUARE;
    // Bytes 1 to 255 include '\n' and '\r', so the noise spreads over several lines; the call
    // fails and the valid CTR before it is dropped too.
    for (int i = 1; i < 256; ++i) noise += static_cast<char>(i);
    EXPECT_EQ(parse_openair(noise, ctrs, message), -1);
    EXPECT_TRUE(ctrs.empty());
    // 100000 CTRs, then one broken line at the end: all or nothing.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "AN Z" + std::to_string(i) + "\nV X=45:00 N 6:00 E\nDC 1\n";
    ASSERT_EQ(parse_openair(many, ctrs, message), 100000);
    EXPECT_EQ(ctrs.back().name, "Z99999");
    EXPECT_EQ(parse_openair(many + "DP x\n", ctrs, message), -1);
    EXPECT_EQ(message, "Bad position format on line 300001");
    // The failing call empties ctrs although the successful call just before left 100000 CTRs in
    // it.
    EXPECT_TRUE(ctrs.empty());
}

// ctr_height_value reads FL with or without a blank, in either case, as hundreds of feet. It takes
// "unlimited" only as the whole text. GND and an FL without digits give 0. A number too large for
// int gives INT32_MAX.
TEST(CtrText, HeightsClassesAndBlanks) {
    EXPECT_EQ(ctr_height_value("FL 65"), 6500);
    EXPECT_EQ(ctr_height_value("  fl95"), 9500);
    EXPECT_EQ(ctr_height_value("UnLiMiTeD"), 999999);
    EXPECT_EQ(ctr_height_value("unlimited x"), 0);
    EXPECT_EQ(ctr_height_value("GND"), 0);
    EXPECT_EQ(ctr_height_value("3500ft AMSL"), 3500);
    EXPECT_EQ(ctr_height_value("FL"), 0);
    EXPECT_EQ(ctr_height_value("99999999999999999"), INT32_MAX);
    EXPECT_EQ(ctr_class_code("gp"), 11);
    EXPECT_EQ(ctr_class_code("CTZ"), 10);
    // "CT" gets 12, not the code of "CTZ", so a prefix of a known class does not match it.
    EXPECT_EQ(ctr_class_code("CT"), 12);
    // Tabs count as blanks; the ends are trimmed.
    EXPECT_EQ(collapse_ctr_blanks("  a \t b   c  "), "a b c");
    // Feet are multiplied by 0.3048 (1000 ft = 304.8 m). Metres are taken as written, with a
    // decimal comma allowed. A number followed by AGL counts as metres. Letters glued onto the
    // unit, or an FL, give 0.
    EXPECT_DOUBLE_EQ(ctr_height_metres("1000ft AMSL"), 304.8);
    EXPECT_DOUBLE_EQ(ctr_height_metres("1500 m"), 1500.0);
    EXPECT_DOUBLE_EQ(ctr_height_metres("2,5M"), 2.5);
    EXPECT_DOUBLE_EQ(ctr_height_metres("1000ftx"), 0.0);
    EXPECT_DOUBLE_EQ(ctr_height_metres("1000 AGL"), 1000.0);
    EXPECT_DOUBLE_EQ(ctr_height_metres("FL 95"), 0.0);
}

}  // namespace
}  // namespace zk::airspace
