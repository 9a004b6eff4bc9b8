/*
 * Checks the helpers that turn an optimised flight into an OLC claim: URL escaping, birth-date and
 * form validation, IGC file naming, picking the best course, building the query text and writing
 * the claim file. The query test builds track points from exact milliminute coordinates so that
 * the escaped waypoint fields can be compared byte for byte. The best-course test also feeds
 * `choose_olc_claim` results and reads back `olc_final_text`, so those two calls must happen in
 * that order. The file test writes and then removes a real file under the build directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "analysis/olc/olc_claim.h"
#include "analysis/olc/olc_results.h"
#include "analysis/olc/olc_tables.h"

namespace zk {
namespace {

TEST(UrlEncode, KeepsTheSafeSetAndEscapesTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Az09", "Az09"},
        {"!$()*+,-._", "!$()*+,-._"},
        {"a b:c", "a%20b%3Ac"},
        {"M\xC3\xBCller", "M%C3%BCller"},
        {"A&B=C/D", "A%26B%3DC%2FD"},  // '&' would split the query
        {"", ""},
    };
    // Output starts as "x" to show that url_encode appends rather than overwrites, and that it
    // returns the new total length: for "a b:c" that is 1 + 9 = 10.
    for (const Case& c : cases) {
        std::string out = "x";
        EXPECT_EQ(url_encode(out, c.in), std::string(c.out).size() + 1) << c.in;
        EXPECT_EQ(out, std::string("x") + c.out) << c.in;
    }
}

TEST(BirthDate, Table) {
    struct Case {
        const char* in;
        bool ok;
    };
    // Accepted dates are exactly DD.MM.YY: "1.2.70" and "01.02.1970" fail on length, "01-02-70" on
    // separators. Year 00 and 04 allow 29 February, year 01 does not, and 31 is refused in April,
    // June, September and November.
    const Case cases[] = {
        {"29.02.04", true},  {"29.02.01", false}, {"31.04.70", false}, {"30.04.70", true},
        {"31.12.99", true},  {"30.02.04", false}, {"00.01.70", false}, {"01.13.70", false},
        {"01.00.70", false}, {"1.2.70", false},   {"01-02-70", false}, {"01.02.1970", false},
        {"31.11.70", false}, {"31.09.70", false}, {"31.06.70", false}, {"31.05.70", true},
        {"29.02.00", true},  {"a1.02.70", false},
    };
    for (const Case& c : cases) {
        std::string date = c.in;
        EXPECT_EQ(check_birth_date(date), c.ok) << c.in;
    }
}

TEST(UserInfo, ChecksInDialogOrder) {
    const OlcUserInfo good = [] {
        OlcUserInfo u;
        u.first_name = "Anna";
        u.last_name = "Muster";
        u.birth_date = "05.03.80";
        u.glider_type = "Alpha";
        u.start_place = "Fiesch";
        u.flight_number = "7";
        return u;
    }();
    struct Case {
        void (*change)(OlcUserInfo&);
        const char* message;
    };
    // Most cases break two fields; only the earlier one in dialog order may be reported, e.g.
    // clearing both names must give "Missing first name". Valid flight numbers run from 1 to 35,
    // and an empty call sign is accepted.
    const Case cases[] = {
        {[](OlcUserInfo& u) { u.first_name.clear(); u.last_name.clear(); }, "Missing first name"},
        {[](OlcUserInfo& u) { u.last_name.clear(); u.birth_date.clear(); }, "Missing last name"},
        {[](OlcUserInfo& u) { u.birth_date.clear(); }, "Missing birth date"},
        {[](OlcUserInfo& u) { u.birth_date = "29.02.01"; u.glider_type.clear(); }, "Bad birth date format"},
        {[](OlcUserInfo& u) { u.class_index = 5; }, "Combo box read error"},
        {[](OlcUserInfo& u) { u.region_index = 38; }, "Combo box read error"},
        {[](OlcUserInfo& u) { u.glider_type.clear(); }, "Missing glider type"},
        {[](OlcUserInfo& u) { u.start_place.clear(); }, "Missing start place"},
        {[](OlcUserInfo& u) { u.flight_number.clear(); }, "Missing flight number"},
        {[](OlcUserInfo& u) { u.flight_number = "3a"; }, "Bad flight number input"},
        {[](OlcUserInfo& u) { u.flight_number = "36"; }, "Flight number out of range"},
        {[](OlcUserInfo& u) { u.flight_number = "0"; }, "Flight number out of range"},
        {[](OlcUserInfo& u) { u.call_sign.clear(); u.flight_number = "35"; }, ""},
    };
    for (const Case& c : cases) {
        OlcUserInfo u = good;
        c.change(u);
        // check_user_info writes the parsed flight number here; this test checks only the returned
        // message.
        int number = 0;
        EXPECT_EQ(check_user_info(u, number), c.message) << c.message;
    }
}

TEST(IgcFileName, ShortAndLongForms) {
    SystemTime date;
    date.year = 2009;
    date.month = 11;
    date.day = 5;
    const OlcIgcSource source{"FLY", "1A2"};
    // Short form: last year digit 9, month 11 as 'B', day 5, 'X', serial "000" without a source,
    // then flight 10 as 'A'.
    EXPECT_EQ(olc_igc_file_name(date, 10, false, nullptr), "9B5X000A");
    EXPECT_EQ(olc_igc_file_name(date, 10, false, &source), "9B5X1A2A");
    // Long form: ISO date, then the source's manufacturer and serial (or "XZT" and "000"), then
    // the flight number as two digits, so 3 becomes "03".
    EXPECT_EQ(olc_igc_file_name(date, 10, true, nullptr), "2009-11-05-XZT-000-10");
    EXPECT_EQ(olc_igc_file_name(date, 3, true, &source), "2009-11-05-FLY-1A2-03");
    date.year = 2010;
    date.month = 12;
    date.day = 31;
    // 2010-12-31, flight 35: year digit 0, month 12 as 'C', day 31 as 'V', flight 35 as 'Z', one
    // base-36 digit per field.
    EXPECT_EQ(olc_igc_file_name(date, 35, false, nullptr), "0CVX000Z");
}

TEST(BestCourse, EqualPointsFavourTheTriangles) {
    struct Case {
        double free_distance, free_triangle, fai;
        OlcCourseKind best;
    };
    // Ties go to the triangle kinds: FAI beats free distance at 100 against 100 and free triangle
    // at 100 against 100, and free triangle beats free distance. All zero picks FAI.
    const Case cases[] = {
        {100, 50, 100, OlcCourseKind::kFaiTriangle},
        {100, 50, 99, OlcCourseKind::kFreeDistance},
        {100, 100, 99, OlcCourseKind::kFreeTriangle},
        {80, 100, 100, OlcCourseKind::kFaiTriangle},
        {80, 100, 90, OlcCourseKind::kFreeTriangle},
        {0, 0, 0, OlcCourseKind::kFaiTriangle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(best_olc_course(c.free_distance, c.free_triangle, c.fai), c.best)
            << c.free_distance << " " << c.free_triangle << " " << c.fai;
    }
    OlcResults r;
    r.free_distance.score = 12.345;
    r.free_distance.points = {1, 2, 3, 4, 5};
    r.fai_triangle.score = 12.0;
    choose_olc_claim(r);
    // Scores print with two decimals; 12.345 must appear as 12.35.
    EXPECT_EQ(olc_final_text(r), "Best result is free distance with 12.35 points");
    EXPECT_EQ(r.claim, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
    // Free triangle fields in order: found, three turnpoints, start, finish, and score 13.0 last,
    // which beats free distance at 12.345.
    r.free_triangle = {true, {7, 8, 9}, 6, 10, {}, 0, 0, 13.0};
    choose_olc_claim(r);
    // A triangle claim is start, the three turnpoints, then finish.
    EXPECT_EQ(r.claim, (std::array<int32_t, 5>{6, 7, 8, 9, 10}));
    EXPECT_EQ(olc_final_text(r), "Best result is free triangle with 13.00 points");
}

// Converts thousandths of a minute to semicircles, 2^31 per 180 degrees (10,800,000 milliminutes),
// so one degree (60000) gives about 11930465; it asserts the round trip back is exact so the query
// digits below are reliable.
int32_t from_milliminutes(int32_t mm) {
    const int32_t semicircles = static_cast<int32_t>(std::llround(mm * (2147483648.0 / 10800000.0)));
    EXPECT_EQ(semicircles_to_milliminutes(semicircles), mm);
    return semicircles;
}

TEST(OlcQuery, KnownCourseByteForByte) {
    SystemTime day;
    day.year = 2009;
    day.month = 11;
    day.day = 5;
    const uint32_t midnight = timestamp_from_date(day);
    // 2009-11-05 lies 7249 whole days after the time base.
    ASSERT_EQ(midnight, 7249U * 86400U);
    struct Fix {
        int32_t lat_mm, lon_mm;
        uint32_t time;
    };
    // The third fix is south and west to check hemisphere letters, and the last is 1205 s after
    // the next midnight.
    const Fix fixes[] = {
        {46 * 60000 + 12345, 7 * 60000 + 5678, midnight + 36930},  // 10:15:30
        {46 * 60000 + 30000, 7 * 60000 + 45001, midnight + 40000},
        {-(12 * 60000 + 3456), -(77 * 60000 + 1), midnight + 50000},
        {46 * 60000, 7 * 60000, midnight + 80000},
        {46 * 60000 + 12350, 7 * 60000 + 5680, midnight + 86400 + 1205},  // 00:20:05 next day
    };
    std::vector<TrackPoint> points;
    for (const Fix& f : fixes) {
        TrackPoint p;
        p.latitude = from_milliminutes(f.lat_mm);
        p.longitude = from_milliminutes(f.lon_mm);
        p.time = f.time;
        points.push_back(p);
    }
    OlcUserInfo user;
    user.first_name = "Anna Maria";
    user.last_name = "M\xC3\xBCller";
    user.birth_date = "05.03.80";
    user.glider_type = "Alpha 6";
    user.start_place = "Fiesch: West";
    user.call_sign = "HB-123";
    user.class_index = 3;
    user.region_index = 9;
    // Region index 9 must map to "CH", which the expected query relies on.
    ASSERT_EQ(olc_regions()[9].code, "CH");
    // Spaces and non-ASCII bytes are percent-escaped, klasse is class_index plus one, degrees are
    // unpadded while minutes are two digits and thousandths three, and the finish after midnight
    // is written as 24:20:05 rather than wrapping to 00.
    const std::string expected =
        "OLCvnolc=Anna%20Maria&na=M%C3%BCller&geb=05.03.80&gty=Alpha%206&sta=Fiesch%3A%20West&region=CH"
        "&gid=HB-123&klasse=4&igcfn=9B5X000A&flugzeug=1&ft=149327&s0=10%3A15%3A30"
        "&w0bh=N&w0bg=46&w0bm=12&w0bmd=345&w0lh=E&w0lg=7&w0lm=05&w0lmd=678"
        "&w1bh=N&w1bg=46&w1bm=30&w1bmd=000&w1lh=E&w1lg=7&w1lm=45&w1lmd=001"
        "&w2bh=S&w2bg=12&w2bm=03&w2bmd=456&w2lh=W&w2lg=77&w2lm=00&w2lmd=001"
        "&w3bh=N&w3bg=46&w3bm=00&w3bmd=000&w3lh=E&w3lg=7&w3lm=00&w3lmd=000"
        "&w4bh=N&w4bg=46&w4bm=12&w4bmd=350&w4lh=E&w4lg=7&w4lm=05&w4lmd=680"
        "&s4=24%3A20%3A05&software=Zentrak477";
    EXPECT_EQ(olc_query_text(user, "9B5X000A", points, {0, 1, 2, 3, 4}), expected);

    // Without a region nothing is sent for it; a finish later that day keeps its hour.
    user.region_index = 0;
    // Finishing at fix 3, 80000 s after midnight, must give 22:13:20.
    const std::string same_day = olc_query_text(user, "9B5X000A", points, {0, 1, 2, 3, 3});
    EXPECT_EQ(same_day.find("&region="), std::string::npos);
    EXPECT_NE(same_day.find("&s4=22%3A13%3A20&software"), std::string::npos);
}

TEST(OlcFile, QueryThenIgc) {
    const std::filesystem::path path = std::filesystem::path(ZK_BINARY_DIR) / "olc_file_test.olc";
    std::string error;
    const std::string igc = "AXZT000\r\nB...\r\n";
    // The file holds the query, then "&IGCigcIGC=" and the IGC text verbatim, including its CRLF
    // line ends.
    ASSERT_EQ(write_olc_file(path.string(), "OLCvnolc=A", &igc, error), 0) << error;
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "OLCvnolc=A&IGCigcIGC=AXZT000\r\nB...\r\n");
    ASSERT_EQ(write_olc_file(path.string(), "OLCvnolc=A", nullptr, error), 0);
    // Without IGC text only the 10-byte query "OLCvnolc=A" is written.
    EXPECT_EQ(std::filesystem::file_size(path), 10U);
    std::filesystem::remove(path);
    // An unwritable path returns -1 and an error message starting with "File write error".
    EXPECT_EQ(write_olc_file("/nonexistent-folder/x.olc", "q", nullptr, error), -1);
    EXPECT_EQ(error.rfind("File write error", 0), 0U);
}

}  // namespace
}  // namespace zk
