// Our track files read by gpsbabel and checked against the official GPX
// schema; gpsbabel's files of a real flight read by us.
#include <gtest/gtest.h>

#include <cmath>

#include "core/app/app.h"
#include "formats/igc/igc_parse.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"
#include "tests/tracks/format_test_support.h"

namespace zk {
namespace {

using namespace format_test;

// The shared real flight used by every test here.
constexpr const char* kFlight = "d3p.igc";

std::vector<TrackPoint> flight_points() {
    IgcParseResult parsed;
    // igc_parse returns a positive count on success; otherwise its error text is printed.
    EXPECT_GT(igc_parse(read_file(shared_flight(kFlight)), parsed), 0) << parsed.error;
    return parsed.points;
}

// gpsbabel's view of a track file as unicsv rows: latitude, longitude.
std::vector<std::pair<double, double>> gpsbabel_positions(const std::string& format, const std::string& path) {
    // -t selects tracks, unicsv writes CSV rows to standard output, and 2>&1 folds errors into the
    // output that is shown on failure.
    const CommandResult r = run_command("gpsbabel -t -i " + format + " -f '" + path + "' -o unicsv -F - 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::vector<std::string> header;
    const auto rows = unicsv_rows(r.output, header);
    // column gives a negative index for a missing header, which the check below reports with the
    // first 200 characters of the output.
    const int lat = column(header, "Latitude"), lon = column(header, "Longitude");
    EXPECT_GE(lat, 0) << r.output.substr(0, 200);
    std::vector<std::pair<double, double>> out;
    for (const auto& row : rows) out.emplace_back(std::stod(row.at(lat)), std::stod(row.at(lon)));
    return out;
}

TEST(TrackPeers, GpsbabelReadsOurOziAndGpxTracks) {
    if (!program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    const std::vector<TrackPoint> points = flight_points();
    ASSERT_FALSE(points.empty());
    const SystemTime now{2026, 12, 0, 12, 23, 5, 6, 0};
    TempFolder folder;
    write_file(folder.file("ours.plt"), format_plt_track(points, now));
    write_file(folder.file("ours.gpx"), format_gpx_track(points, now));
    for (const auto& [format, name] : {std::pair{"ozi", "ours.plt"}, std::pair{"gpx", "ours.gpx"}}) {
        SCOPED_TRACE(format);
        const auto seen = gpsbabel_positions(format, folder.file(name));
        ASSERT_EQ(seen.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // 1.01e-6 degree allows for the six printed decimals plus floating-point slack.
            EXPECT_NEAR(seen[i].first, semicircles_to_degrees(points[i].latitude), 1.01e-6) << i;
            EXPECT_NEAR(seen[i].second, semicircles_to_degrees(points[i].longitude), 1.01e-6) << i;
        }
    }
}

TEST(TrackPeers, OurGpxValidatesAgainstTheOfficialSchema) {
    if (!program_available("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    const std::string schema = std::string(ZK_SHARED_DIR) + "/schemas/gpx-1.1.xsd";
    TempFolder folder;
    std::vector<TrackPoint> points = flight_points();
    points.resize(50);
    write_file(folder.file("track.gpx"), format_gpx_track(points, SystemTime{2026, 12, 0, 12, 23, 5, 6, 0}));
    // Only xmllint's exit code decides; its messages are printed on failure.
    const CommandResult r = run_command("xmllint --noout --schema '" + schema + "' '" + folder.file("track.gpx") + "' 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(TrackPeers, WeReadGpsbabelsFilesOfARealFlight) {
    if (!program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    const std::vector<TrackPoint> points = flight_points();
    TempFolder folder;
    // gpsbabel's GPX straight from the IGC file (two tracks: pressure and GNSS
    // altitude), and its OziExplorer track made from that GPX file's GNSS track.
    const CommandResult gpx = run_command("gpsbabel -t -i igc -f '" + shared_flight(kFlight) + "' -o gpx,gpxver=1.1 -F '" +
                                          folder.file("babel.gpx") + "' 2>&1");
    ASSERT_EQ(gpx.exit_code, 0) << gpx.output;
    // trk2seg merges the two tracks into one track of two segments, so the plt file holds the
    // flight twice.
    const CommandResult plt = run_command("gpsbabel -t -i gpx -f '" + folder.file("babel.gpx") +
                                          "' -x track,trk2seg -o ozi -F '" + folder.file("babel.plt") + "' 2>&1");
    ASSERT_EQ(plt.exit_code, 0) << plt.output;

    struct Case {
        const char* name;
        int (*read)(App&, std::string_view, TrackRead&);
        std::size_t copies;  // how often the flight is in the file
        double degrees;      // the format's precision
    };
    for (const Case& c : {Case{"babel.gpx", read_gpx_track, 1, 1e-9}, Case{"babel.plt", read_plt_track, 2, 1e-6}}) {
        SCOPED_TRACE(c.name);
        FormatUi ui;
        App app(ui);
        ui.select_track_answer = 1;  // the GNSS track
        TrackRead read;
        ASSERT_EQ(c.read(app, read_file(folder.file(c.name)), read), static_cast<int>(points.size() * c.copies))
            << ui.last_box_text();
        // Half a printed step plus 1e-9 degree, converted to semicircles, plus one: about 6.98 for
        // plt's 1e-6 and about 1.02 for GPX's 1e-9.
        const double tolerance = (c.degrees / 2 + 1e-9) * 2147483648.0 / 180.0 + 1;
        for (std::size_t i = 0; i < read.points.size(); ++i) {
            // Indexing modulo the flight length matches the second copy against the same points.
            const TrackPoint& want = points[i % points.size()];
            EXPECT_LE(std::abs(read.points[i].latitude - want.latitude), tolerance) << i;
            EXPECT_LE(std::abs(read.points[i].longitude - want.longitude), tolerance) << i;
            EXPECT_EQ(read.points[i].time, want.time) << i;
        }
    }
}

}  // namespace
}  // namespace zk
