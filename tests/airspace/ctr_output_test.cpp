// Polygons and CTR output: OpenAir round trips, the polygon accuracy measured
// with GeographicLib, and the GPX and Google Maps files read by peers.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../common/test_support.h"
#include "airspace/ctr_commands.h"
#include "airspace/ctr_list.h"
#include "airspace/ctr_writers.h"
#include "airspace/openair_reader.h"
#include "airspace/polygon.h"
#include "core/app/app.h"
#include "core/geodesy/units.h"
#include "core/ui/scripted_ui.h"

namespace zk::airspace {
namespace {

using namespace zk::test;

// Every segment kind, both directions, southern and western hemispheres.
const char* const kSample =
    "AC D\nAN Mixed outline\nAL 1500ft AMSL\nAH FL 95\n"
    "DP 45:30:00 N 006:00:00 E\nDP 45:35:00 N 006:05:00 E\n"
    "V D=-\nV X=45:32:00 N 006:02:00 E\nDB 45:35:00 N 006:05:00 E, 45:30:00 N 006:05:00 E\n"
    "DP 45:30:00 N 006:00:00 E\n"
    "\nAC R\nAN Half moon\nAL GND\nAH 2000 m\n"
    "DP 33:52:10 S 151:12:30 E\nV X=33:52:00 S 151:13:00 E\nDA 3, 270, 90\n"
    "\nAC CTR\nAN Circle west\nAL SFC\nAH UNLIMITED\nV X=40:38:23 N 073:46:44 W\nDC 5\n"
    "\nAC GP\nAN Arc by angles clockwise\nAL 500 m\nAH 1000 m\nDP 47:00:00 N 008:00:00 E\n"
    "V D=+\nV X=47:00:00 N 008:10:00 E\nDB 47:00:00 N 008:00:00 E,47:00:00 N 008:20:00 E\nDP 47:10:00 N 008:10:00 E\n";

// Parse failures are recorded as test failures but do not stop the test; whatever CTRs were read
// are still returned, so callers check the size before indexing.
std::vector<Ctr> parse(const std::string& text) {
    std::vector<Ctr> ctrs;
    std::string message;
    EXPECT_GE(parse_openair(text, ctrs, message), 0) << message;
    return ctrs;
}

// Binds a fixed segment error and the time stamp 1000000 into a PolygonSource. The writers then
// build the same coordinates as approximate_ctr(ctr, 0, 10, 0, ...), because the number and the
// time change only a point's name and time.
PolygonSource fixed_polygon(int32_t error) {
    return [error](const Ctr& ctr, int number, std::vector<Waypoint>& points) {
        return approximate_ctr(ctr, number, error, 1000000, points);
    };
}

// Waypoint coordinates are integer semicircles, so every comparison against geodesic or text
// output converts them back to degrees first.
double degrees(int32_t semicircles) { return semicircles_to_degrees(semicircles); }

// Ellipsoidal distance in metres on WGS84 from GeographicLib's Inverse. It is the reference that
// the polygon approximation is measured against.
double geodesic(double lat1, double lon1, double lat2, double lon2) {
    double s = 0.0;
    GeographicLib::Geodesic::WGS84().Inverse(lat1, lon1, lat2, lon2, s);
    return s;
}

// Rounding is to the nearest second and can carry into degrees. 44.99999 becomes 45:00:00 N.
// Seconds of 59.6 carry into 47:00:00. A longitude of -0.00001 rounds to zero but still keeps W.
TEST(OpenAirWriter, PositionsRoundToTheSecond) {
    EXPECT_EQ(openair_position(44.99999, -0.00001), "45:00:00 N  0:00:00 W");
    EXPECT_EQ(openair_position(-33.5, 151.2125), "33:30:00 S  151:12:45 E");
    EXPECT_EQ(openair_position(46.0 + 59.0 / 60.0 + 59.6 / 3600.0, 7.0), "47:00:00 N  7:00:00 E");
}

TEST(OpenAirWriter, RoundTripWithArcsKeepsEveryCtr) {
    const std::vector<Ctr> first = parse(kSample);
    ASSERT_EQ(first.size(), 4U);
    const std::string text = format_openair(first);
    // The writer ends lines with CRLF and puts a blank line between CTRs; this checks the start of
    // the second one.
    EXPECT_NE(text.find("\r\n\r\nAC R\r\n"), std::string::npos);
    const std::vector<Ctr> second = parse(text);
    ASSERT_EQ(second.size(), first.size());
    // Half a second of arc, about 0.000139 degrees, because positions are written to the whole
    // second. The 1e-9 absorbs floating-point slack.
    const double second_deg = 0.5 / 3600.0 + 1e-9;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const Ctr& a = first[i];
        const Ctr& b = second[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.class_text, b.class_text);
        EXPECT_EQ(a.floor_text, b.floor_text);
        EXPECT_EQ(a.ceiling_text, b.ceiling_text);
        ASSERT_EQ(a.segments.size(), b.segments.size());
        for (std::size_t k = 0; k < a.segments.size(); ++k) {
            const CtrSegment& s = a.segments[k];
            const CtrSegment& t = b.segments[k];
            EXPECT_EQ(s.kind, t.kind);
            EXPECT_NEAR(s.latitude, t.latitude, second_deg);
            EXPECT_NEAR(s.longitude, t.longitude, second_deg);
            // A radius may move by one unit through the text form, from rounding.
            EXPECT_LE(std::abs(s.radius - t.radius), 1);
            // The direction is compared only for the two arc kinds.
            if (s.kind == kCtrArcByEnds || s.kind == kCtrArcByAngles) {
                EXPECT_EQ(s.direction, t.direction);
            }
            EXPECT_NEAR(s.start_latitude, t.start_latitude, second_deg);
            EXPECT_NEAR(s.end_longitude, t.end_longitude, second_deg);
            // Bearings must survive the text form to within 0.005 degrees.
            EXPECT_NEAR(s.start_bearing, t.start_bearing, 0.005);
            EXPECT_NEAR(s.end_bearing, t.end_bearing, 0.005);
        }
    }
}

TEST(OpenAirWriter, CtrsWithoutClassReadBack) {
    // A file in the AN-first style without AC lines, mixed with classes.
    const std::vector<Ctr> first = parse("AN One\nDP 1 N 1 E\nAN Two\nAC R\nDP 2 N 2 E\nAN Three\nDP 3 N 3 E\n");
    const std::string text = format_openair(first);
    // A CTR without a class must not produce an AC record with empty text.
    EXPECT_EQ(text.find("AC \r\n"), std::string::npos);
    const std::vector<Ctr> second = parse(text);
    ASSERT_EQ(second.size(), 3U);
    EXPECT_EQ(second[1].class_text, "R");
    // The third CTR follows a classed one yet reads back classless, so a class does not carry over
    // to the next CTR.
    EXPECT_EQ(second[2].class_text, "");
    EXPECT_EQ(second[2].segments.size(), 1U);
    // The commented single-CTR form also parses back to exactly one CTR.
    EXPECT_EQ(parse(format_openair_commented(first[0])).size(), 1U);
}

TEST(OpenAirWriter, LastCtrWithoutNameReadsBack) {
    // The reader lets the last airspace of an AC-first file go without a name;
    // the writer must not turn that into an empty AN record, which it refuses.
    const std::vector<Ctr> first = parse("AC R\nAN One\nDP 1 N 1 E\nAC Q\nDP 2 N 2 E\n");
    ASSERT_EQ(first.size(), 2U);
    const std::vector<Ctr> second = parse(format_openair(first));
    ASSERT_EQ(second.size(), 2U);
    // The missing name stays empty after the round trip and does not turn into a named CTR.
    EXPECT_EQ(second[1].name, "");
    EXPECT_EQ(second[1].class_text, "Q");
    EXPECT_EQ(second[1].segments.size(), 1U);
}

TEST(OpenAirWriter, CommentedFormParsesBack) {
    const std::vector<Ctr> ctrs = parse(kSample);
    const std::string text = format_openair_commented(ctrs[1]);
    // rfind with position 0 tests for a prefix. Each record is preceded by a '*' comment line
    // describing it.
    EXPECT_EQ(text.rfind("*Airspace category\r\nAC R\r\n*Airspace name\r\nAN Half moon\r\n", 0), 0U);
    const std::vector<Ctr> back = parse(text);
    ASSERT_EQ(back.size(), 1U);
    EXPECT_EQ(back[0].segments.size(), ctrs[1].segments.size());
}

// Without arcs every vertex of an arc or circle lies on it within the segment
// error plus the plane's scale error, and so does the middle of every chord.
TEST(Polygon, VerticesAndChordsStayOnTheArcs) {
    // Each outline ends in one arc or circle, which the loop takes from segments.back() as the
    // reference curve.
    const std::string outlines =
        "AN circle\nV X=46:00:00 N 007:00:00 E\nDC 2.5\n"
        "AN big circle south\nV X=33:52:00 S 151:13:00 E\nDC 20km\n"
        "AN DA minus\nV D=-\nV X=47:00:00 N 008:10:00 E\nDA 3, 45, 300\n"
        "AN DA plus\nV X=47:00:00 N 008:10:00 W\nDA 1.5, 300, 45\n"
        "AN DB plus\nV X=47:00:00 N 008:10:00 E\nDB 47:00:00 N 008:00:00 E,47:00:00 N 008:20:00 E\n";
    for (const int32_t error : {1, 10, 50}) {
        for (const Ctr& ctr : parse(outlines)) {
            SCOPED_TRACE(ctr.name + " error " + std::to_string(error));
            std::vector<Waypoint> points;
            // Number 0 and time 0; any arc or circle must give more than two points.
            ASSERT_GT(approximate_ctr(ctr, 0, error, 0, points), 2);
            const CtrSegment& s = ctr.segments.back();
            // A DB segment stores no radius, so the radius is taken as the geodesic distance from
            // the centre to its start point.
            const double radius = s.kind == kCtrArcByEnds
                                      ? geodesic(s.latitude, s.longitude, s.start_latitude, s.start_longitude)
                                      : s.radius;
            // The segment error plus 0.1% of the radius for the plane's scale. For example, error
            // 10 with a 20000 m radius allows 30 m.
            const double tolerance = error + 0.001 * radius;
            for (std::size_t k = 0; k < points.size(); ++k) {
                const double lat = degrees(points[k].latitude);
                const double lon = degrees(points[k].longitude);
                EXPECT_NEAR(geodesic(s.latitude, s.longitude, lat, lon), radius, tolerance) << k;
                // For arcs, the last pair is the closing edge back to the first point. That edge
                // cuts across the arc instead of following it, so its middle is not checked. A
                // circle's closing chord lies on the circle and is checked.
                if (k + 1 < points.size() && !(s.kind != kCtrCircle && k + 2 == points.size())) {
                    // The chord's middle: inside the arc by at most the segment error.
                    const double mid_lat = (lat + degrees(points[k + 1].latitude)) / 2.0;
                    const double mid_lon = (lon + degrees(points[k + 1].longitude)) / 2.0;
                    EXPECT_GE(geodesic(s.latitude, s.longitude, mid_lat, mid_lon), radius - tolerance) << k;
                }
            }
        }
    }
}

TEST(Polygon, CircleCountsAndCircleMode) {
    // With error 10, time 0 and number 0, the point count depends only on the outline.
    const auto count_of = [](const std::string& text) {
        const std::vector<Ctr> ctrs = parse(text);
        std::vector<Waypoint> points;
        return approximate_ctr(ctrs.at(0), 0, 10, 0, points);
    };
    // A 1 km circle needs 23 points at error 10; a 50 m circle needs only 9.
    EXPECT_EQ(count_of("AN a\nV X=46:00 N 7:00 E\nDC 1km\n"), 23);
    EXPECT_EQ(count_of("AN a\nV X=46:00 N 7:00 E\nDC 0.05km\n"), 9);
    // A DA spanning 0 to 360 degrees with nothing before it is treated as a full circle, with the
    // same 23 points.
    EXPECT_EQ(count_of("AN a\nV X=46:00 N 7:00 E\nDA 1km,0,360\n"), 23);
    // The same DA after a DP is an arc: the DP, then the arc points from north clockwise.
    Ctr arc = parse("AN a\nV X=46:00 N 7:00 E\nDA 1km,0,360\n").at(0);
    // Only the position is set; every other field keeps CtrSegment's defaults.
    CtrSegment dp;
    dp.latitude = 46.1;
    dp.longitude = 7.0;
    arc.segments.insert(arc.segments.begin(), dp);
    std::vector<Waypoint> points;
    const int n = approximate_ctr(arc, 0, 10, 0, points);
    // The leading DP adds a point in front of the arc points, so the total exceeds the circle's
    // 23.
    EXPECT_GT(n, 23);
    EXPECT_NEAR(degrees(points[0].latitude), 46.1, 1e-7);
    // Roughly 111180 m per degree of latitude, so 1 km north is about 0.009 degrees. The 2e-4
    // tolerance allows for that estimate.
    EXPECT_NEAR(degrees(points[1].latitude), 46.0 + 1000.0 / 111180.0, 2e-4);  // north of the centre
    // An outline with no segments yields -1.
    EXPECT_EQ(approximate_ctr(Ctr{}, 0, 10, 0, points), -1);
}

TEST(Polygon, CloseNeighboursAreDroppedAndTheRingClosedOnce) {
    // 0.0005 degrees of latitude is about 56 m.
    const std::vector<Ctr> ctrs = parse(
        "AN near\nDP 45.0000 N 6.0 E\nDP 45.0005 N 6.0 E\nDP 45.0100 N 6.0 E\nDP 45.0100 N 6.0100 E\n"
        "AN closed\nDP 45.0000 N 6.0 E\nDP 45.0100 N 6.0 E\nDP 45.0100 N 6.0100 E\nDP 45.0005 N 6.0 E\n");
    std::vector<Waypoint> points;
    // Number 3 and time 77 go into the points. Of the 4 DPs, the 56 m neighbour is dropped, and a
    // copy of the first point is added to close the ring: 3 + 1 = 4.
    ASSERT_EQ(approximate_ctr(ctrs[0], 3, 10, 77, points), 4);  // the 56 m neighbour dropped, ring closed
    EXPECT_EQ(points.back().latitude, points.front().latitude);
    EXPECT_EQ(points[1].id_text(), "CADAAB");
    // The fourth argument of approximate_ctr becomes each point's time.
    EXPECT_EQ(points[1].time, 77U);
    // Here the last DP lies about 56 m from the first. It serves as the closing point, so no copy
    // of the first is added, and the last point differs from the first.
    ASSERT_EQ(approximate_ctr(ctrs[1], 0, 10, 0, points), 4);  // last point within 100 m of the first
    EXPECT_NE(points.back().latitude, points.front().latitude);
}

TEST(Polygon, PolesAndTheDateLineStayInRange) {
    const std::vector<Ctr> ctrs = parse("AN pole\nV X=89:59 N 179:59 E\nDC 10\n"
                                        "AN date line\nV X=10:00 S 179:59:50 W\nDC 5km\n"
                                        "AN far arc\nV X=0:00 N 0:00 E\nDB 60:00 N 0:00 E,60:00 S 0:00 E\n");
    for (const Ctr& ctr : ctrs) {
        SCOPED_TRACE(ctr.name);
        std::vector<Waypoint> points;
        const int n = approximate_ctr(ctr, 0, 10, 0, points);
        // The return value equals the number of points written.
        EXPECT_EQ(n, static_cast<int>(points.size()));
        for (const Waypoint& p : points) {
            EXPECT_LE(std::fabs(degrees(p.latitude)), 90.0);
            EXPECT_LE(std::fabs(degrees(p.longitude)), 180.0);
        }
    }
    std::string text;
    // The date-line circle must produce longitudes on both sides of ±180. This shows points are
    // wrapped into range rather than carried past 180.
    EXPECT_EQ(format_ctr_gpx(std::vector<Ctr>{ctrs[1]}, fixed_polygon(10), SystemTime{}, text), 0);
    EXPECT_NE(text.find("lon=\"-179.9"), std::string::npos);
    EXPECT_NE(text.find("lon=\"179.9"), std::string::npos);
}

TEST(Polygon, PointNamesAndTheTrackSideEffect) {
    // Six letters plus the terminating NUL.
    char name[7];
    ctr_point_name(27, 677, name);
    EXPECT_STREQ(name, "CBBBAB");
    ctr_point_name(0, 0, name);
    EXPECT_STREQ(name, "CAAAAA");
    ScriptedUi ui;
    App app(ui);
    // Set to 1 so the check at the end shows that ctr_polygon resets it to 0.
    app.track.utc_times = 1;
    std::vector<Waypoint> points;
    // Besides filling points, ctr_polygon writes the same polygon into app.track as a single
    // segment that starts at the first point.
    const int n = ctr_polygon(app, parse("AN a\nV X=46:00 N 7:00 E\nDC 1km\n").at(0), 1, points);
    ASSERT_EQ(n, 23);
    ASSERT_EQ(app.track.count(), 23);
    EXPECT_TRUE(app.track.points[0].segment_start());
    EXPECT_FALSE(app.track.points[1].segment_start());
    // 22 steps spanning 110 time units, one every 5.
    EXPECT_EQ(app.track.points[22].time - app.track.points[0].time, 110U);
    EXPECT_EQ(app.track.points[5].latitude, points[5].latitude);
    EXPECT_EQ(app.track.utc_times, 0);
}

TEST(OpenAirWriter, WithoutArcsGivesPointsOnly) {
    const std::vector<Ctr> ctrs = parse(kSample);
    std::string text;
    // With a PolygonSource every CTR is written as its polygon vertices only.
    ASSERT_EQ(format_openair_polygons(ctrs, fixed_polygon(10), text), 0);
    EXPECT_EQ(text.find("DB "), std::string::npos);
    EXPECT_EQ(text.find("V X="), std::string::npos);
    const std::vector<Ctr> back = parse(text);
    ASSERT_EQ(back.size(), ctrs.size());
    std::vector<Waypoint> points;
    for (std::size_t i = 0; i < ctrs.size(); ++i) {
        // Each CTR reads back with one segment per polygon point that approximate_ctr returns.
        EXPECT_EQ(static_cast<int>(back[i].segments.size()), approximate_ctr(ctrs[i], 0, 10, 0, points));
    }
    std::vector<Ctr> broken = ctrs;
    // One CTR without segments makes the whole write fail with -1 and leaves text empty, so no
    // partial file is produced.
    broken[1].segments.clear();
    EXPECT_EQ(format_openair_polygons(broken, fixed_polygon(10), text), -1);
    EXPECT_TRUE(text.empty());
}

TEST(GpxOutput, SchemaValidAndReadByGpsbabel) {
    std::vector<Ctr> ctrs = parse(kSample);
    // XML special characters and Latin-1 bytes, which must be escaped and converted to UTF-8 as
    // the check below shows.
    ctrs[0].name = "R&D <zone> \xE9t\xE9";
    std::string text;
    // The string checked below shows year 2024, month 5, day 17 and 10:11:12 taken from these
    // fields.
    const SystemTime now{2024, 5, 0, 17, 10, 11, 12, 0};
    ASSERT_EQ(format_ctr_gpx(ctrs, fixed_polygon(10), now, text), 0);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0U);
    EXPECT_NE(text.find("     creator=\"Zentrak 4.77\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("    <time>2024-05-17T10:11:12Z</time>\r\n    <bounds maxlat=\""), std::string::npos);
    EXPECT_NE(text.find("<name>R&amp;D &lt;zone> \xC3\xA9t\xC3\xA9</name>"), std::string::npos);
    EXPECT_NE(text.find("        <ele>0.000000</ele>\r\n"), std::string::npos);  // FL 95 is no height in metres
    // A floor of 1500 ft is written as 457.2 m, that is 1500 × 0.3048.
    EXPECT_NE(text.find("<gpxx:Depth>457.200000</gpxx:Depth>"), std::string::npos);  // 1500ft
    EXPECT_NE(text.find("        <ele>2000.000000</ele>\r\n"), std::string::npos);
    TempFolder folder;
    const std::string path = folder.file("ctrs.gpx");
    write_file(path, text);
    // The checks above run even when a tool is missing; only the external validation is skipped.
    if (!program_available("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    const std::string schema = std::string(ZK_SHARED_DIR) + "/schemas/gpx-1.1.xsd";
    const CommandResult lint = run_command("xmllint --noout --schema '" + schema + "' '" + path + "' 2>&1");
    EXPECT_EQ(lint.exit_code, 0) << lint.output;
    if (!program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    // The -t option reads the tracks. unicsv prints a header, then a running number, latitude and
    // longitude for each point.
    const CommandResult babel = run_command("gpsbabel -t -i gpx -f '" + path + "' -o unicsv,fields=lat+lon -F - 2>&1");
    ASSERT_EQ(babel.exit_code, 0) << babel.output;
    // The CTRs' polygons are concatenated in file order, which is the order gpsbabel emits the
    // track points.
    std::vector<Waypoint> expected;
    for (const Ctr& ctr : ctrs) {
        std::vector<Waypoint> points;
        approximate_ctr(ctr, 0, 10, 0, points);
        expected.insert(expected.end(), points.begin(), points.end());
    }
    std::istringstream lines(babel.output);
    std::string line;
    std::getline(lines, line);  // header
    std::size_t k = 0;
    while (std::getline(lines, line)) {
        double lat = 0.0, lon = 0.0;
        int number = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf", &number, &lat, &lon), 3) << line;
        ASSERT_LT(k, expected.size());
        EXPECT_NEAR(lat, degrees(expected[k].latitude), 1e-6);
        EXPECT_NEAR(lon, degrees(expected[k].longitude), 1e-6);
        ++k;
    }
    EXPECT_EQ(k, expected.size());
}

TEST(GoogleOutput, ScriptRunsAndPathsDecodeToThePolygons) {
    std::vector<Ctr> ctrs = parse(kSample);
    // A quote, a backslash and a tag, to test escaping in both the JavaScript comment and the
    // decoded label.
    ctrs[2].name = "O'Hare \\ <b>";
    std::string text;
    ASSERT_EQ(format_ctr_google(ctrs, fixed_polygon(10), text), 0);
    // The script opens with the addAirspace function, followed by a legend comment line for each
    // airspace class.
    EXPECT_EQ(text.rfind("function addAirspace(map) {\r\n\r\n"
                         "// Airspace A:   Fillcolor #00FF00, strokeColor #FF0000, fillOpacity: 0.10\r\n",
                         0),
              0U);
    EXPECT_NE(text.find("// Airspace ?:   Fillcolor #00FF0C, strokeColor #FF000C, fillOpacity: 0.22\r\n\r\n// "),
              std::string::npos);
    // The script ends with the function's closing brace and CRLF.
    EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
    // Highest floor first: 1500ft (1500), 500 m (500), then the two at 0 by ceiling.
    const std::size_t order[] = {text.find("// Mixed outline FL 95 - 1500ft AMSL\r\n"),
                                 text.find("// Arc by angles clockwise"),
                                 text.find("// O'Hare \\ &ltb> UNLIMITED - SFC\r\n"), text.find("// Half moon")};
    // Each CTR's comment must appear after the previous one in the floor order.
    for (std::size_t i = 0; i + 1 < 4; ++i) EXPECT_LT(order[i], order[i + 1]);
    EXPECT_NE(text.find("fillColor: \"#00FF09\", fillOpacity: 0.19});\r\n"), std::string::npos);
    // A 1500 ft floor becomes altLow 1500, and FL 95 becomes altHigh 9500.
    EXPECT_NE(text.find("polygon.altLow  = 1500;\r\npolygon.altHigh = 9500;\r\n"), std::string::npos);

    TempFolder folder;
    const std::string path = folder.file("ctrs.js");
    write_file(path, text);
    if (!program_available("node")) GTEST_SKIP() << "node is not installed";
    // node --check tests only the syntax, without running the script.
    const CommandResult check = run_command("node --check '" + path + "' 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.output;
    const std::string script = std::string(ZK_SOURCE_DIR) + "/tests/node/ctr_google_paths.js";
    // The helper script decodes each polygon's encoded path and prints one line per polygon: the
    // label, '|' separators, then space-separated "lat,lon" pairs.
    const CommandResult run = run_command("cd '" + std::string(ZK_SOURCE_DIR) + "/tests/node' && node '" + script +
                                          "' '" + path + "' 2>&1");
    // Treated as a skip, not a failure, when the helper's npm modules are not installed.
    if (run.output.find("Cannot find module") != std::string::npos) GTEST_SKIP() << "npm install not run";
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    // Indices into ctrs in the script's order, matching the floor order checked above: Mixed
    // outline, Arc by angles, Circle west, Half moon.
    const int sorted[] = {0, 3, 2, 1};
    for (const int index : sorted) {
        ASSERT_TRUE(std::getline(lines, line));
        const Ctr& ctr = ctrs[static_cast<std::size_t>(index)];
        SCOPED_TRACE(ctr.name);
        const std::size_t bar = line.find('|');
        if (index == 2) {
            EXPECT_EQ(line.substr(0, bar), "O'Hare \\ &ltb><br />UNLIMITED - SFC");
        }
        std::vector<Waypoint> expected;
        approximate_ctr(ctr, 0, 10, 0, expected);
        std::istringstream path_points(line.substr(line.rfind('|') + 1));
        std::string pair;
        std::size_t k = 0;
        while (path_points >> pair) {
            double lat = 0.0, lon = 0.0;
            ASSERT_EQ(std::sscanf(pair.c_str(), "%lf,%lf", &lat, &lon), 2);
            ASSERT_LT(k, expected.size());
            // A tolerance of 1e-5 degrees, because polyline encoding keeps five decimals.
            EXPECT_NEAR(lat, degrees(expected[k].latitude), 1e-5);
            EXPECT_NEAR(lon, degrees(expected[k].longitude), 1e-5);
            ++k;
        }
        EXPECT_EQ(k, expected.size());
    }
}

TEST(Polyline, KnownEncoding) {
    // The worked example of the algorithm's description.
    std::vector<Waypoint> points(3);
    const double coords[3][2] = {{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};
    for (int i = 0; i < 3; ++i) {
        // Waypoints store semicircles, so degrees go through radians first.
        points[static_cast<std::size_t>(i)].latitude = radians_to_semicircles(coords[i][0] * kDegreesToRadians);
        points[static_cast<std::size_t>(i)].longitude = radians_to_semicircles(coords[i][1] * kDegreesToRadians);
    }
    EXPECT_EQ(encode_polyline(points), "_p~iF~ps|U_ulLnnqC_mqNvxq`@");
}

TEST(CtrList, EqualNamesMergeAndSelection) {
    ScriptedUi ui;
    App app(ui);
    std::vector<Ctr> three = parse("AN X\nDP 1 N 1 E\nAN X\nDP 1 N 1 E\nAN Y\nDP 1 N 1 E\nAN X\nDP 1 N 1 E\n");
    // Returns true when something was renamed. The first "X" keeps its name, later duplicates get
    // (1) and (2), and "Y" is untouched.
    EXPECT_TRUE(number_equal_names(three));
    EXPECT_EQ(three[0].name, "X");
    EXPECT_EQ(three[1].name, "X(1)");
    EXPECT_EQ(three[3].name, "X(2)");
    std::vector<Ctr> long_names(2);
    long_names[0].name = long_names[1].name = std::string(49, 'L');
    number_equal_names(long_names);
    // The 49-character base is cut to 47 so that base plus "(1)" is 50 characters.
    EXPECT_EQ(long_names[1].name, std::string(47, 'L') + "(1)");

    // The list is empty, so this merge asks nothing and no answer is queued.
    merge_ctr_list(app, parse("AN A\nDP 1 N 1 E\n"));
    // Yes keeps the current list. The new CTR is placed in front, giving B then A.
    ui.box_answers.push_back(kBoxYes);
    merge_ctr_list(app, parse("AN B\nDP 1 N 1 E\n"));
    ASSERT_EQ(app.ctrs.count(), 2);
    EXPECT_EQ(app.ctrs.items[0].name, "B");
    // No replaces the list with the new CTR alone.
    ui.box_answers.push_back(kBoxNo);
    merge_ctr_list(app, parse("AN C\nDP 1 N 1 E\n"));
    ASSERT_EQ(app.ctrs.count(), 1);
    EXPECT_EQ(app.ctrs.items[0].name, "C");

    app.selected_rows = {};
    // No rows selected returns 0 with a message. A row past the end returns -1. One valid row
    // returns 1.
    EXPECT_EQ(select_ctrs_from_view(app, "Write CTR"), 0);
    EXPECT_EQ(ui.boxes.back().text, "No CTR(s) selected");
    app.selected_rows = {3};
    EXPECT_EQ(select_ctrs_from_view(app, "Write CTR"), -1);
    EXPECT_EQ(ui.boxes.back().text, "Program error");
    app.selected_rows = {0};
    EXPECT_EQ(select_ctrs_from_view(app, "Write CTR"), 1);
}

TEST(CtrList, FileReadMessagesAndParseFailureKeepsTheList) {
    ScriptedUi ui;
    App app(ui);
    TempFolder folder;
    // Missing and empty files both return -1, but each with its own message and caption.
    EXPECT_EQ(load_ctr_file(app, folder.file("missing.txt")), -1);
    EXPECT_NE(ui.boxes.back().caption.find("Error opening CTR file"), std::string::npos);
    write_file(folder.file("empty.txt"), "");
    EXPECT_EQ(load_ctr_file(app, folder.file("empty.txt")), -1);
    EXPECT_EQ(ui.boxes.back().text, "File is empty");
    EXPECT_EQ(ui.boxes.back().caption, "Reading CTR file");
    write_file(folder.file("good.txt"), "AN X\nDP 1 N 1 E\nAN X\nDP 1 N 1 E\n");
    ui.box_answers.push_back(kBoxYes);  // fix names
    EXPECT_EQ(load_ctr_file(app, folder.file("good.txt")), 2);
    EXPECT_EQ(app.ctrs.items[1].name, "X(1)");
    EXPECT_EQ(ui.statuses.back(), "2 CTRs read");
    write_file(folder.file("bad.txt"), "AN Z\nDP 1 N 1 E\nQQ\n");
    // A parse error leaves the previously loaded list of 2 unchanged.
    EXPECT_EQ(load_ctr_file(app, folder.file("bad.txt")), -1);
    EXPECT_EQ(ui.boxes.back().text, "Unknown record type on line 3");
    EXPECT_EQ(ui.boxes.back().caption, "Parsing CTR buffer");
    EXPECT_EQ(app.ctrs.count(), 2);

    // The menu command: a name without extension gets ".txt"; Keep current list: No.
    ui.file_answers.push_back(folder.file("good"));
    // The second No declines numbering the duplicate names, so both stay "X", unlike the load
    // above.
    ui.box_answers = {kBoxNo, kBoxNo};
    EXPECT_EQ(read_ctr_file_command(app), 2);
    EXPECT_EQ(app.ctrs.items[1].name, "X");
    // The folder of the chosen file is remembered under CtrDir.
    EXPECT_EQ(app.settings.text("CtrDir"), folder.path());
    app.jobs.transfer_busy = 1;
    // A running device transfer blocks the command with -1.
    EXPECT_EQ(read_ctr_file_command(app), -1);
    EXPECT_EQ(ui.boxes.back().text, "Busy GPS driver");
    app.jobs.transfer_busy = 0;
}

}  // namespace
}  // namespace zk::airspace

namespace zk::airspace {
namespace {

// zentrak --airspace IN OUT [--no-arcs] as a script runs it.
TEST(AirspaceCommand, ExitCodesAndOutputs) {
    const std::string program = std::string(ZK_BINARY_DIR) + "/shell/zentrak";
    // Skipped when the program has not been built.
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "the program is not built";
    zk::test::TempFolder folder;
    zk::test::write_file(folder.file("in.txt"), kSample);
    zk::test::write_file(folder.file("bad.txt"), "AN A\nDP 45:00 N 6:00 E\nDC 2\n");
    // The command runs inside the temporary folder so relative names resolve there, and stderr is
    // merged into the output.
    const auto run = [&](const std::string& args) {
        return zk::test::run_command("cd '" + folder.path() + "' && '" + program + "' --airspace " + args + " 2>&1");
    };
    // The output format follows the extension: .gpx, .js, or OpenAir text with arcs unless
    // --no-arcs is given.
    EXPECT_EQ(run("in.txt out.gpx").exit_code, 0);
    EXPECT_EQ(run("in.txt out.js").exit_code, 0);
    EXPECT_EQ(run("in.txt arcs.txt").exit_code, 0);
    EXPECT_EQ(run("in.txt flat.txt --no-arcs").exit_code, 0);
    EXPECT_NE(zk::test::read_file(folder.file("arcs.txt")).find("DB "), std::string::npos);
    EXPECT_EQ(zk::test::read_file(folder.file("flat.txt")).find("DB "), std::string::npos);
    EXPECT_EQ(zk::test::read_file(folder.file("out.gpx")).rfind("<?xml", 0), 0U);

    const zk::test::CommandResult bad = run("bad.txt never.gpx");
    EXPECT_EQ(bad.exit_code, 2);
    // A parse error gives exit code 2 and a single "caption: message" line.
    EXPECT_EQ(bad.output, "Parsing CTR buffer: Missing centre for DC record (line 3)\n");
    EXPECT_EQ(run("missing.txt never.gpx").exit_code, 2);
    // An unknown extension, a missing output argument, and a missing input all give 2, and no
    // output file is created.
    EXPECT_EQ(run("in.txt never.kml").exit_code, 2);
    EXPECT_EQ(run("in.txt").exit_code, 2);
    EXPECT_FALSE(std::filesystem::exists(folder.file("never.gpx")));
    // An output path that cannot be written gives 1, kept apart from the input and argument errors
    // that give 2.
    EXPECT_EQ(run("in.txt no/such/folder/out.gpx").exit_code, 1);
}

}  // namespace
}  // namespace zk::airspace
