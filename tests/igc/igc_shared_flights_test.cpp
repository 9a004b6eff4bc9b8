// Every real flight of the shared folder is read; the result is stated per file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/settings/settings.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_parse.h"
#include "igc_test_support.h"

namespace zk {
namespace {

// One row per file of the shared flights folder, giving what igc_parse must return for it and what
// the header must show.
struct Flight {
    const char* file;
    int positions;      // B records in the file; 0 when the read must fail
    const char* error;  // the message when it fails
    // Compared with the parser's manufacturer field, and logger with its logger_id.
    const char* manufacturer;
    const char* logger;
    // Shown through SCOPED_TRACE when a check for this row fails.
    const char* why;
};

// "2016 date" files carry HFDTEDATE:ddmmyy[,nn]; the old readers refused them
// with "Date error 1 on line 2", this one accepts both forms.
const Flight kFlights[] = {
    {"AshleyS-2022-07-16.igc", 19087, "", "XCT", "2e4", "2016 date, hexadecimal A record"},
    {"ChuS-2022-08-13.igc", 12650, "", "XCT", "fbb", "2016 date"},
    {"MurphyJ-2022-03-26.igc", 6692, "", "XFH", "000", "old date; \"AXFH000,FLIGHT:2\""},
    {"SwansonlowD-2022-07-16.igc", 27627, "", "XCT", "e3d", "2016 date"},
    {"bigflat.igc", 28478, "", "XSE", "142", "2016 date, B extensions"},
    {"curvature-of-earth-triangle.igc", 13513, "", "XCT", "923", "2016 date"},
    {"d3p.igc", 2527, "", "XSD", "GPB", "old date"},
    {"discontinuity.igc", 4708, "", "XCS", "AAA", "old date, a time gap"},
    {"dup-fixes.igc", 65924, "", "XCF", "034", "old date, repeated fixes, no I record"},
    {"fai.igc", 26752, "", "XCT", "455", "2016 date"},
    {"flat-ffvl-26.37.igc", 5770, "", "XCT", "58f", "2016 date"},
    {"flat-xcontest-100.59.igc", 12446, "", "XCT", "5ba", "2016 date"},
    {"flat-xcontest-106.82.igc", 11988, "", "XCT", "0ee", "2016 date"},
    {"flat-xcontest-8.01.igc", 2735, "", "XCT", "f27", "2016 date"},
    {"freeflight-xcontest-465.33.igc", 38675, "", "XCT", "e2c", "2016 date"},
    {"freeflight-xcontest-66.46.igc", 5673, "", "XCT", "8c8", "2016 date"},
    {"hiking-up.igc", 22180, "", "XSE", "142", "2016 date"},
    {"lunch-break.igc", 14142, "", "XFI", "002", "2016 date without flight number"},
    {"marcourt.igc", 221, "", "XSX", "004", "old date, short flight"},
    {"opentri-xcontest-428.31.igc", 39968, "", "XCT", "323", "2016 date"},
    {"out-and-return-record.igc", 36055, "", "XCM", "FGE", "old date, B extensions"},
    {"tri.igc", 4514, "", "XSR", "000", "old date; A record of four characters"},
    {"trifai-xcontest-189.65.igc", 17817, "", "XCT", "f10", "2016 date"},
    {"trifai-xcontest-307.57.igc", 25809, "", "XCT", "c3e", "2016 date"},
    {"trifai-xcontest-362.70.igc", 32315, "", "XCM", "DRU", "old date"},
    {"trifai-xcontest-452.21.igc", 35041, "", "XCT", "674", "2016 date"},
    {"work.igc", 25564, "", "XCT", "dce", "2016 date"},
    {"zigzag.igc", 17002, "", "XSR", "000", "old date; A record of four characters"},
};

// Counts lines that start with 'B' in the raw text, independently of the parser, to check that no
// fix is dropped or invented.
int count_b_records(const std::string& text) {
    int n = 0;
    // The bool adds 0 or 1 for each line.
    for (const std::string& line : igc_test::lines_of(text)) n += !line.empty() && line[0] == 'B';
    return n;
}

TEST(IgcSharedFlights, EveryFileIsInTheTable) {
    std::set<std::string> listed;
    for (const Flight& f : kFlights) listed.insert(f.file);
    // Every .igc file found in the folder must have a row, so a file added there without a row
    // fails this test; other extensions are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZK_SHARED_DIR) + "/flights")) {
        if (entry.path().extension() == ".igc") {
            EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path();
        }
    }
}

TEST(IgcSharedFlights, EachFileReadsAsStated) {
    for (const Flight& f : kFlights) {
        SCOPED_TRACE(std::string(f.file) + ": " + f.why);
        const std::string text = igc_test::read_file(igc_test::shared_flight(f.file));
        // An empty text stops the test before any parse result is compared.
        ASSERT_FALSE(text.empty());
        IgcParseResult r;
        const int n = igc_parse(text, r);
        EXPECT_EQ(n, f.positions);
        EXPECT_EQ(r.error, f.error);
        // Rows that expect a failure are checked only on count and error text.
        if (f.positions == 0) continue;
        EXPECT_EQ(n, count_b_records(text));
        EXPECT_EQ(r.manufacturer, f.manufacturer);
        EXPECT_EQ(r.logger_id, f.logger);
        // Times never go back and the flight stays within a day.
        for (std::size_t i = 1; i < r.points.size(); ++i) ASSERT_GE(r.points[i].time, r.points[i - 1].time) << i;
        // 86400 is the number of seconds in a day; because times never go back, the difference
        // cannot wrap.
        EXPECT_LT(r.points.back().time - r.points.front().time, 86400U);
    }
}

// The encoder must write positions that the parser reads back exactly as it first read them,
// across every shared file.
TEST(IgcSharedFlights, ParseEncodeParseGivesIdenticalPositions) {
    // The key comes from default settings, as in the security tests.
    const IgcKey key = *igc_key_from_settings(Settings{});
    for (const Flight& f : kFlights) {
        if (f.positions == 0) continue;
        SCOPED_TRACE(f.file);
        IgcParseResult first;
        ASSERT_GT(igc_parse(igc_test::read_file(igc_test::shared_flight(f.file)), first), 0);
        IgcEncodeRequest request;
        request.points = first.points;
        request.trusted = true;
        request.sign = true;
        request.key = &key;
        request.fr_serial = "000";
        IgcEncoded encoded;
        ASSERT_GT(igc_encode(request, encoded), 0);
        IgcParseResult second;
        // The parse error is streamed so a failed re-read shows why.
        ASSERT_EQ(igc_parse(encoded.text, second), f.positions) << second.error;
        EXPECT_TRUE(second.points == first.points);
    }
}

}  // namespace
}  // namespace zk
