// Writes the seed corpora of the fuzz targets at run time from real IGC
// flights and our own writers, so that nothing is copied into the repository:
//   zk_fuzz_make_seeds <corpus folder> <flight.igc>...
// Each target's seeds go to <corpus folder>/<target>/.
#include <algorithm>
#include <cstdio>
#include <span>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "core/model/system_time.h"
#include "core/ui/scripted_ui.h"
#include "formats/igc/igc_parse.h"
#include "formats/kml/kml_file.h"
#include "formats/tracks/track_writers.h"
#include "formats/waypoints/waypoint_writers.h"
#include "sim/ascent/ascent_instrument.h"
#include "sim/flymaster/flymaster_instrument.h"
#include "sim/igc_degree_fixes.h"
#include "sim/igc_fixes.h"
#include "sim/mtk/mtk_image.h"
#include "sim/served_flight.h"

namespace {

namespace fs = std::filesystem;

// Writes the bytes unchanged as one seed, making the target's folder first; an existing file of
// that name is overwritten.
void put(const fs::path& root, const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary) << bytes;
}

// Appends w as four bytes, most significant first: 0x01020304 gives 01 02 03 04.
void put_word(std::string& out, uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(w >> shift));
}

// A .dat logbook of the positions, with altitudes and a correct sum check.
std::string dat_of(const std::vector<zk::TrackPoint>& points) {
    // The first point's UTM zone goes into the header, and the same zone is preset in utm before
    // each point's conversion below.
    zk::UtmPosition first;
    zk::utm_from_geo(zk::semicircles_to_radians(points.front().latitude, points.front().longitude), first);
    std::string out;
    put_word(out, 0);
    put_word(out, 0x01000000);
    put_word(out, static_cast<uint32_t>(points.size()));
    // Header word: top bit set, zone number in bits 8 to 15 and band in the low byte; zone 32 with
    // band 'T' gives 0x80002054.
    put_word(out, 0x80000000U | (static_cast<uint32_t>(first.zone) << 8) | static_cast<uint8_t>(first.band));
    for (const zk::TrackPoint& p : points) {
        zk::UtmPosition utm;
        utm.zone = first.zone;
        zk::utm_from_geo(zk::semicircles_to_radians(p.latitude, p.longitude), utm);
        // Each point is four words in this order: time, easting, northing, altitude. Easting and
        // northing lose their fractions in the cast.
        put_word(out, p.time);
        put_word(out, static_cast<uint32_t>(utm.easting));
        put_word(out, static_cast<uint32_t>(utm.northing));
        put_word(out, static_cast<uint32_t>(p.gps_altitude));
    }
    uint32_t sum = 0;
    // Sums every word written so far, header included, as big-endian 32-bit numbers with
    // wrap-around.
    for (std::size_t i = 0; i < out.size(); i += 4) {
        sum += (static_cast<uint32_t>(static_cast<uint8_t>(out[i])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(out[i + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(out[i + 2])) << 8) | static_cast<uint8_t>(out[i + 3]);
    }
    // The negated sum makes the total of all words, this one included, wrap to zero: a sum of 5
    // gives 0xFFFFFFFB.
    put_word(out, 0U - sum);
    return out;
}

// Appends the XOR of every byte after the leading '$' as two hex digits, then CR LF: "$A" gives
// "$A*41\r\n".
std::string with_checksum(const std::string& body) {
    unsigned sum = 0;
    for (std::size_t i = 1; i < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return body + tail;
}

// Magellan track lines: DDMM.mmm latitude, DDDMM.mmm longitude.
std::string magellan_of(const std::vector<zk::TrackPoint>& points) {
    // The format line gives the field order of the track lines that follow.
    std::string out = "$PMGNFMT,%TRK,LAT,HEMI,LON,HEMI,ALT,UNIT,TIME,VALID,NAME,%META,ASCII\r\n";
    for (const zk::TrackPoint& p : points) {
        const double lat = zk::semicircles_to_degrees(p.latitude), lon = zk::semicircles_to_degrees(p.longitude);
        // Degrees and minutes are built from absolute values, and the hemisphere letter carries
        // the sign: -46.5 becomes "4630.000,S".
        const double alat = lat < 0 ? -lat : lat, alon = lon < 0 ? -lon : lon;
        const zk::SystemTime t = zk::date_from_timestamp(p.time);
        char line[160];
        // The fields are position, altitude divided by ten with unit M, time, A, an empty name,
        // then day, month and two-digit year.
        std::snprintf(line, sizeof line, "$PMGNTRK,%02d%06.3f,%c,%03d%06.3f,%c,%d,M,%02d%02d%02d.00,A,,%02d%02d%02d",
                      static_cast<int>(alat), (alat - static_cast<int>(alat)) * 60, lat < 0 ? 'S' : 'N',
                      static_cast<int>(alon), (alon - static_cast<int>(alon)) * 60, lon < 0 ? 'W' : 'E',
                      p.gps_altitude / 10, t.hour, t.minute, t.second, t.day, t.month, t.year % 100);
        out += with_checksum(line);
    }
    // The file ends with the END command line, checksummed like the others.
    return out + with_checksum("$PMGNCMD,END");
}

}  // namespace

// What the emulated instruments send for the start of a flight, behind the
// byte that picks the decoder in the instruments target.
void put_instrument_seeds(const fs::path& root, const std::string& name, const std::string& igc) {
    // Puts the instruments target's selector byte in front and keeps at most 60000 bytes in all,
    // selector included.
    const auto with_selector = [](uint8_t selector, const auto& bytes) {
        std::string out(1, static_cast<char>(selector));
        out.append(bytes.begin(), bytes.end());
        return out.substr(0, 60000);
    };
    // Each emulation gets at most the first 60 fixes of the flight.
    std::vector<zk::sim::DegreeFix> degrees = zk::sim::igc_degree_fixes(igc);
    if (degrees.size() > 60) degrees.resize(60);
    // Selector 10 is the IGC download decoder; only the first 8000 characters of the file go in.
    put(root, "instruments", name + "-igc", with_selector(10, igc.substr(0, 8000)));
    // Selector 0 is the Ascent track log.
    put(root, "instruments", name + "-ascent", with_selector(0, zk::sim::ascent_track_log({1, degrees}, 1)));
    std::vector<zk::sim::IgcFix> fixes = zk::sim::igc_fixes(igc);
    if (fixes.size() > 60) fixes.resize(60);
    std::string blocks;
    // The blocks are joined into one stream for selector 2, the Flymaster case without b1_nav.
    for (const std::string& block : zk::sim::flymaster_flight_blocks(zk::sim::FlymasterConfig{}, fixes)) blocks += block;
    put(root, "instruments", name + "-flymaster", with_selector(2, blocks));
    std::vector<zk::sim::ServedFix> served = zk::sim::fixes_from_igc(igc);
    if (served.size() > 60) served.resize(60);
    // Selector 4 is the MTK log image: the used part plus 64 bytes, at most 4096 bytes.
    const zk::sim::MtkImage image = zk::sim::make_mtk_image(served);
    put(root, "instruments", name + "-mtk",
        with_selector(4, std::span<const uint8_t>(image.bytes.data(), std::min<std::size_t>(image.used + 64, 4096))));
}

// Small hand-written samples of the text inputs without a writer of ours.
void put_text_seeds(const fs::path& root) {
    // Two airspaces, a polygon with arcs and a circle, so that the DP, V, DA, DB and DC lines all
    // appear.
    put(root, "openair", "zones.txt",
        "* sample\r\nAC D\r\nAN VALLEY CTR\r\nAL GND\r\nAH 4500ft MSL\r\nDP 46:30:00 N 007:10:00 E\r\n"
        "DP 46:35:00 N 007:20:00 E\r\nDP 46:28:00 N 007:25:00 E\r\nV X=46:31:00 N 007:18:00 E\r\nV D=-\r\n"
        "DA 5,270,90\r\nDB 46:29:00 N 007:16:00 E,46:33:00 N 007:20:00 E\r\n"
        "AC R\r\nAN ROUND\r\nAY TMZ\r\nAF 123.450\r\nAL FL65\r\nAH FL95\r\nV X=46.5 N 7.5 E\r\nDC 2.5\r\n");
    // Two participants, one with its CIVL ID as an attribute and one with it in a nested element;
    // the CSV below lists the same two.
    put(root, "pilot_list", "fs.fsdb",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Fs version=\"3.4\">\r\n<FsCompetition id=\"1\">\r\n"
        "<FsParticipants>\r\n<FsParticipant id=\"12\" name=\"Anna Alp\" CIVLID=\"4711\"/>\r\n"
        "<FsParticipant id=\"7\" name=\"Carl\"><FsCivlPilot id=\"99\"/></FsParticipant>\r\n"
        "</FsParticipants>\r\n</FsCompetition>\r\n</Fs>\r\n");
    put(root, "pilot_list", "list.csv", "12;Anna Alp;4711\r\n7;Carl;\r\n");
    put(root, "server_command", "download", "$Zentrak /gps=flymaster /com=3");
    put(root, "server_command", "choice", "$Zentrak /track=2");
    put(root, "server_command", "abort", "$Zentrak /abort=1 /com=1 /gps=garminusb");
}

int main(int argc, char** argv) {
    // Exit code 2 when there is no flight to read.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <flight.igc>...\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // A fixed time for the writers that take one, so the seeds do not change with the clock.
    zk::SystemTime now;
    now.year = 2024;
    now.month = 6;
    now.day = 1;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        zk::IgcParseResult parsed;
        // A flight that does not parse gives no seeds at all.
        if (zk::igc_parse(text.str(), parsed) <= 0) continue;
        const std::string name = fs::path(argv[i]).stem().string();
        // Short tracks keep the seeds small and the runs fast.
        std::vector<zk::TrackPoint> points;
        // Every 25th fix, up to 40 points: 1000 fixes give indices 0, 25, ..., 975.
        for (std::size_t k = 0; k < parsed.points.size() && points.size() < 40; k += 25) points.push_back(parsed.points[k]);
        // Fewer than six sampled points give no seeds: 125 fixes give only five (0 to 100), while
        // 126 fixes just reach six.
        if (points.size() < 6) continue;
        points.front().flags = zk::kSegmentStart;
        // The IGC seed is the file's text cut to 16384 characters.
        put(root, "igc", name + ".igc", text.str().substr(0, 16384));
        zk::ScriptedUi ui;
        zk::App app(ui);
        std::string kml;
        // The KML seed is written only when the writer returns 0.
        if (zk::kml_file_text(app, points, zk::KmlFileFacts{}, kml) == 0) put(root, "kml", name + ".kml", kml);
        zk::CsvColumns columns;
        put(root, "csv", name + ".csv", zk::format_csv_track(points, columns));
        // The second CSV seed uses another column set, with every flag but the last one set.
        columns = {true, true, true, true, 10, 10, 10, false};
        put(root, "csv", name + "-all.csv", zk::format_csv_track(points, columns));
        put(root, "plt", name + ".plt", zk::format_plt_track(points, now));
        put(root, "gpx", name + ".gpx", zk::format_gpx_track(points, now));
        put(root, "dat", name + ".dat", dat_of(points));
        put(root, "magellan", name + ".log", magellan_of(points));
        // The NMEA seed is a Magellan file holding only the first point.
        put(root, "nmea", name + ".nmea", magellan_of({points.front()}));
        std::vector<zk::Waypoint> waypoints;
        // One waypoint for every eighth point, named after its index: 40 points give five, WP0 to
        // WP32.
        for (std::size_t k = 0; k < points.size(); k += 8) {
            zk::Waypoint w;
            w.latitude = points[k].latitude;
            w.longitude = points[k].longitude;
            w.altitude = points[k].gps_altitude / 10;
            w.set_id("WP" + std::to_string(k));
            w.set_comment("Turn point " + std::to_string(k));
            waypoints.push_back(w);
        }
        put(root, "mps", name + ".mps", zk::format_mps_file(points, waypoints));
        put(root, "waypoints", name + ".wpt", zk::format_ozi_waypoints(waypoints));
        put(root, "waypoints", name + "-utm.txt", zk::format_utm_waypoints(waypoints));
        put(root, "waypoints", name + "-geo.txt", zk::format_geo_waypoints(waypoints));
        put(root, "waypoints", name + ".cup", zk::format_cup_waypoints(waypoints));
        put(root, "waypoints", name + ".dat", zk::format_winpilot_waypoints(waypoints));
        put(root, "waypoints", name + "-compegps.wpt", zk::format_compegps_waypoints(waypoints, now));
        put(root, "waypoints", name + ".gpx", zk::format_gpx_waypoints(waypoints, now));
        put(root, "waypoints", name + ".kml", zk::format_kml_waypoints(waypoints));
        // A MapSource file with waypoints and no track.
        put(root, "waypoints", name + ".mps", zk::format_mps_file({}, waypoints));
        // The instrument seeds are built from the whole IGC text, not from the sampled points.
        put_instrument_seeds(root, name, text.str());
    }
    // The text seeds and command lines are written once, whatever the flights gave.
    put_text_seeds(root);
    const char* const lines[] = {"/GPS=IQCOMPEO /COM=3 /IGC_LOG=/tmp/ /TRACK=0 /EXIT /WIN=0",
                                 "/WIN=0 /LOGFILE=flight.igc", "/CHKKML=flight.kml /WIN=0",
                                 "/PILOT=\"Jo Bloggs\" /GPS=FLYMASTER /TIMEOUT=2", "flight.igc"};
    int n = 0;
    // Seeds named line0 to line4, one for each command line.
    for (const char* line : lines) put(root, "command_line", "line" + std::to_string(n++), line);
    return 0;
}
