// Files written by the program are read by two independent IGC readers: the
// npm package igc-parser (tests/node) and gpsbabel. Both must see our fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/settings/settings.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_parse.h"
#include "igc_test_support.h"

namespace zk {
namespace {

using igc_test::TempFolder;

// One fix in the units an IGC file carries: date and time as text, latitude and longitude in
// thousandths of an arc-minute, pressure and GNSS altitude in whole metres.
struct Fix {
    std::string date;  // yyyy-mm-dd
    std::string time;  // hh:mm:ss
    int32_t latitude_mm = 0;
    int32_t longitude_mm = 0;
    int32_t pressure = 0;
    int32_t gnss = 0;
};

// Zero-pads to two digits, enough for months, days, hours, minutes and seconds.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// What our positions are, in the units of the file.
std::vector<Fix> expected_fixes(const std::vector<TrackPoint>& points) {
    std::vector<Fix> out;
    for (const TrackPoint& p : points) {
        const SystemTime t = date_from_timestamp(p.time);
        Fix f;
        f.date = std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day);
        f.time = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
        f.latitude_mm = semicircles_to_milliminutes(p.latitude);
        f.longitude_mm = semicircles_to_milliminutes(p.longitude);
        f.pressure = p.pressure_altitude;
        // Same rounding as the writer: tenths to metres half up and negatives to 0, so 12345 gives
        // 1235.
        f.gnss = p.gps_altitude < 0 ? 0 : (p.gps_altitude + 5) / 10;
        out.push_back(f);
    }
    return out;
}

// A real flight written by our encoder, signed, with ENL.
struct Written {
    std::vector<TrackPoint> points;
    std::string path;
};

// Signs with the key from default settings and marks the track trusted, so the file ends in a G
// record that both readers must get past with a zero exit code.
Written write_ours(const TempFolder& folder, const std::vector<TrackPoint>& points, bool add_enl) {
    const IgcKey key = *igc_key_from_settings(Settings{});
    IgcEncodeRequest r;
    r.points = points;
    r.trusted = true;
    r.sign = true;
    r.key = &key;
    r.add_enl = add_enl;
    r.pilot = "Jo Pilot";
    r.glider_type = "Test";
    r.fr_serial = "A1B";
    r.instrument_description = "Test instrument";
    r.download_time = SystemTime{2019, 6, 0, 16, 8, 5, 9, 0};
    IgcEncoded out;
    igc_encode(r, out);
    Written w{points, folder.file("ours.igc")};
    igc_test::write_file(w.path, out.text);
    return w;
}

std::vector<std::vector<TrackPoint>> tracks_to_check() {
    IgcParseResult real;
    // The real flight goes through our own parser first, so its points already sit on the file's
    // grid.
    igc_parse(igc_test::read_file(igc_test::shared_flight("d3p.igc")), real);
    return {real.points, igc_test::sample_track()};
}

TEST(IgcPeers, NpmIgcParserSeesOurFixes) {
    if (!igc_test::program_available("node")) GTEST_SKIP() << "node is not installed";
    const std::string script = std::string(ZK_SOURCE_DIR) + "/tests/node/igc_fixes.js";
    // Every track is written both without and with the ENL column.
    for (const bool enl : {false, true}) {
        for (const std::vector<TrackPoint>& points : tracks_to_check()) {
            TempFolder folder;
            const Written w = write_ours(folder, points, enl);
            // The script prints a date line, then one line per fix with time, latitude, longitude,
            // pressure, GNSS and ENL separated by spaces, and - when the file has no ENL.
            const igc_test::CommandResult run = igc_test::run_command("node '" + script + "' '" + w.path + "'");
            ASSERT_EQ(run.exit_code, 0) << run.output;
            const std::vector<std::string> lines = igc_test::lines_of(run.output);
            const std::vector<Fix> fixes = expected_fixes(points);
            // One line more than there are fixes, for the date line.
            ASSERT_EQ(lines.size(), fixes.size() + 1);
            // The reader reports one date, compared here with the first fix.
            EXPECT_EQ(lines[0], "date " + fixes[0].date);
            for (std::size_t i = 0; i < fixes.size(); ++i) {
                const Fix& f = fixes[i];
                const std::string enl_text =
                    enl ? std::to_string(igc_enl_value(points[i].depth)) : std::string("-");
                // The parser takes a GNSS altitude of 0 as "no altitude".
                const std::string gnss = f.gnss == 0 ? std::string("none") : std::to_string(f.gnss);
                const std::string expected = f.time + " " + std::to_string(f.latitude_mm) + " " +
                                             std::to_string(f.longitude_mm) + " " + std::to_string(f.pressure) +
                                             " " + gnss + " " + enl_text;
                // ASSERT stops at the first differing fix so a bad file does not flood the log.
                ASSERT_EQ(lines[i + 1], expected) << "fix " << i;
            }
        }
    }
}

// gpsbabel's unicsv lists the pressure-altitude track first, then the GNSS track.
TEST(IgcPeers, GpsbabelSeesOurFixes) {
    if (!igc_test::program_available("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
    // Always with ENL here; gpsbabel is only checked on positions, altitudes, dates and times.
    for (const std::vector<TrackPoint>& points : tracks_to_check()) {
        TempFolder folder;
        const Written w = write_ours(folder, points, true);
        const igc_test::CommandResult run =
            igc_test::run_command("gpsbabel -t -i igc -f '" + w.path + "' -o unicsv -F - 2>&1");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        const std::vector<std::string> lines = igc_test::lines_of(run.output);
        const std::vector<Fix> fixes = expected_fixes(points);
        // A header line plus two rows for each fix, one per altitude track.
        ASSERT_EQ(lines.size(), 2 * fixes.size() + 1) << run.output.substr(0, 500);
        EXPECT_EQ(lines[0], "No,Latitude,Longitude,Altitude,Date,Time");
        for (std::size_t row = 0; row < 2 * fixes.size(); ++row) {
            // Rows 0 to N-1 use the pressure altitude and rows N to 2N-1 the GNSS altitude of the
            // same fixes, so row % N picks the fix.
            const Fix& f = fixes[row % fixes.size()];
            const bool pressure_track = row < fixes.size();
            // number,latitude,longitude,altitude,date,time; an altitude of 0 is left empty.
            std::vector<std::string> cells;
            std::stringstream row_text(lines[row + 1]);
            for (std::string cell; std::getline(row_text, cell, ',');) cells.push_back(cell);
            ASSERT_EQ(cells.size(), 6U) << lines[row + 1];
            const int32_t altitude = pressure_track ? f.pressure : f.gnss;
            std::string expected_date = f.date;
            std::replace(expected_date.begin(), expected_date.end(), '-', '/');
            // Degrees times 60000 gives thousandths of an arc-minute and the rounding absorbs
            // printed decimals: 47.50205 degrees gives 2850123, which is 47 degrees 30.123
            // minutes.
            EXPECT_EQ(std::lround(std::stod(cells[1]) * 60000.0), f.latitude_mm) << lines[row + 1];
            EXPECT_EQ(std::lround(std::stod(cells[2]) * 60000.0), f.longitude_mm) << lines[row + 1];
            // Whole metres are printed with .0 after them, for example 1235.0.
            EXPECT_EQ(cells[3], altitude == 0 ? std::string() : std::to_string(altitude) + ".0") << lines[row + 1];
            EXPECT_EQ(cells[4], expected_date) << lines[row + 1];
            ASSERT_EQ(cells[5], f.time) << lines[row + 1];
        }
    }
}

}  // namespace
}  // namespace zk
