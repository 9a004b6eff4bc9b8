// Our OziExplorer, GPX and SeeYou waypoint files read by gpsbabel; gpsbabel's
// files of the same formats, made from fixes of a real flight, read by us.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/app/app.h"
#include "formats/igc/igc_parse.h"
#include "formats/tracks/file_text.h"
#include "formats/waypoints/waypoint_readers.h"
#include "formats/waypoints/waypoint_writers.h"
#include "tests/tracks/format_test_support.h"

namespace zk {
namespace {

using namespace format_test;

// Every 97th fix of a real flight as a waypoint "W001", "W002", ...
std::vector<Waypoint> flight_waypoints() {
    // Parses the shared flight and expects at least one fix, printing the parser's error
    // otherwise.
    IgcParseResult parsed;
    EXPECT_GT(igc_parse(read_file(shared_flight("tri.igc")), parsed), 0) << parsed.error;
    std::vector<Waypoint> out;
    // Ids count the waypoints made, so "W001" is fix 0, "W002" is fix 97 and so on, and the
    // comment records the fix index.
    for (std::size_t i = 0; i < parsed.points.size(); i += 97) {
        const TrackPoint& p = parsed.points[i];
        Waypoint w;
        char id[8];
        std::snprintf(id, sizeof id, "W%03d", static_cast<int>(out.size() + 1));
        w.set_id(id);
        w.set_comment(std::string("Fix ") + std::to_string(i));
        w.latitude = p.latitude;
        w.longitude = p.longitude;
        // Track altitudes are in decimetres; waypoint altitudes are in metres.
        w.altitude = decimetres_to_metres(p.gps_altitude);
        w.time = p.time;
        out.push_back(w);
    }
    return out;
}

// One format both programs handle: our write type, gpsbabel's name for it, the file name, and the
// smallest coordinate step the format stores.
struct PeerFormat {
    int type;
    const char* babel;
    const char* name;
    double degrees;  // the precision of the format's coordinates
};

// The SeeYou step is a thousandth of a minute, which is 1/60000 of a degree.
const std::vector<PeerFormat> kFormats{{1, "ozi", "points.wpt", 1e-6}, {6, "gpx", "points.gpx", 1e-6},
                                       {5, "cup", "points.cup", 1.0 / 60000}};

TEST(WaypointPeers, GpsbabelReadsOurFiles) {
    // Each peer test skips instead of failing when the external program is absent.
    if (!program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    const std::vector<Waypoint> points = flight_waypoints();
    ASSERT_GT(points.size(), 10U);
    TempFolder folder;
    for (const PeerFormat& f : kFormats) {
        SCOPED_TRACE(f.babel);
        write_file(folder.file(f.name), format_waypoint_file(f.type, points, SystemTime{2026, 12, 0, 12, 23, 5, 6, 0}));
        const CommandResult r =
            run_command(std::string("gpsbabel -i ") + f.babel + " -f '" + folder.file(f.name) + "' -o unicsv -F - 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.output;
        std::vector<std::string> header;
        const auto rows = unicsv_rows(r.output, header);
        const int lat = column(header, "Latitude"), lon = column(header, "Longitude"), name = column(header, "Name");
        ASSERT_GE(lat, 0);
        ASSERT_EQ(rows.size(), points.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The allowed error is just over half a stored step, the most that rounding can
            // introduce, plus slack for the decimal text.
            EXPECT_NEAR(std::stod(rows[i].at(lat)), semicircles_to_degrees(points[i].latitude), f.degrees * 0.51 + 1e-9);
            EXPECT_NEAR(std::stod(rows[i].at(lon)), semicircles_to_degrees(points[i].longitude), f.degrees * 0.51 + 1e-9);
            // SeeYou writes the comment as the name, so names are compared only for the other
            // formats.
            if (f.type != 5) {
                EXPECT_EQ(rows[i].at(name), points[i].id_text());
            }
        }
    }
}

TEST(WaypointPeers, WeReadGpsbabelsFiles) {
    if (!program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    const std::vector<Waypoint> points = flight_waypoints();
    TempFolder folder;
    // gpsbabel's source: a plain GPX 1.0 file with the fixes as waypoints.
    std::string source = "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n";
    for (const Waypoint& w : points) {
        source += "<wpt lat=\"" + fixed(semicircles_to_degrees(w.latitude), 7) + "\" lon=\"" +
                  fixed(semicircles_to_degrees(w.longitude), 7) + "\"><ele>" + std::to_string(w.altitude) +
                  "</ele><name>" + std::string(w.id_text()) + "</name><desc>" + std::string(w.comment_text()) +
                  "</desc></wpt>\n";
    }
    write_file(folder.file("source.gpx"), source + "</gpx>\n");
    for (const PeerFormat& f : kFormats) {
        SCOPED_TRACE(f.babel);
        // gpsbabel writes the GPX source into each format, and our reader must then recognise that
        // file by its content.
        const CommandResult r = run_command("gpsbabel -i gpx -f '" + folder.file("source.gpx") + "' -o " + f.babel +
                                            " -F '" + folder.file(f.name) + "' 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.output;
        FormatUi ui;
        App app(ui);
        std::vector<Waypoint> read;
        ASSERT_EQ(read_waypoint_text(app, read_file(folder.file(f.name)), false, read), static_cast<int>(points.size()))
            << ui.last_box_text();
        // The same half-step tolerance in semicircles. For six decimals: (0.51e-6 + 1e-7) ×
        // 2147483648 / 180 ≈ 7.3. For SeeYou: (8.5e-6 + 1e-7) × 11930465 ≈ 103.
        const double tolerance = (f.degrees * 0.51 + 1e-7) * 2147483648.0 / 180.0;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].id_text(), points[i].id_text());
            EXPECT_LE(std::abs(read[i].latitude - points[i].latitude), tolerance) << i;
            EXPECT_LE(std::abs(read[i].longitude - points[i].longitude), tolerance) << i;
            EXPECT_LE(std::abs(read[i].altitude - points[i].altitude), 1) << i;
        }
    }
}

TEST(WaypointPeers, OurGpxWaypointsValidateAgainstTheOfficialSchema) {
    if (!program_available("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    std::vector<Waypoint> points = flight_waypoints();
    // An airfield type and a comment with an ampersand and angle brackets make the writer emit a
    // type element and escape the text.
    points[0].type = 1;
    points[1].set_comment("Fish & chips <2>");
    TempFolder folder;
    write_file(folder.file("points.gpx"), format_waypoint_file(6, points, SystemTime{2026, 12, 0, 12, 23, 5, 6, 0}));
    const std::string schema = std::string(ZK_SHARED_DIR) + "/schemas/gpx-1.1.xsd";
    const CommandResult r = run_command("xmllint --noout --schema '" + schema + "' '" + folder.file("points.gpx") + "' 2>&1");
    // A zero exit means xmllint found the file valid against the schema kept in the shared
    // directory.
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
}  // namespace zk
