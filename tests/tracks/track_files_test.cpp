// Track log files: round trips, reader refusals, byte layouts, the typed open
// and save commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "core/geodesy/distance.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "core/app/app.h"
#include "core/model/track_install.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_commands.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"
#include "tests/tracks/format_test_support.h"

namespace zk {
namespace {

using format_test::FormatUi;
using format_test::TempFolder;

// Builds a timestamp from calendar fields through timestamp_from_date; the SystemTime fields it
// does not set, such as day of week and milliseconds, keep their defaults.
uint32_t at(int year, int month, int day, int hour, int minute, int second) {
    SystemTime t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    return timestamp_from_date(t);
}

// A short flight with both hemispheres' signs, rising and sinking.
std::vector<TrackPoint> sample_track(double lat0 = 46.27263, double lon0 = 13.47285) {
    std::vector<TrackPoint> points;
    const uint32_t start = at(2019, 6, 15, 13, 53, 15);
    for (int i = 0; i < 40; ++i) {
        TrackPoint p;
        p.flags = i == 0 ? kSegmentStart : 0;
        // Points are 5 s apart, so the 40 points span 195 s.
        p.time = start + static_cast<uint32_t>(i * 5);
        p.latitude = degrees_to_semicircles(lat0 + i * 0.0003127);
        p.longitude = degrees_to_semicircles(lon0 - i * 0.0004513);
        // GPS altitude is in decimetres, as the tolerance fields say. i=0 gives 13080, which the
        // GPX head test sees printed as 1308.0, and i=4 gives 13080+148-11=13217; the periods 7
        // and 3 make it rise and sink.
        p.gps_altitude = 13080 + (i % 7) * 37 - (i % 3) * 11;
        // Pressure altitude climbs by one per point, and only the csv case expects it back.
        p.pressure_altitude = 1290 + i;
        points.push_back(p);
    }
    return points;
}

// One format under test: its writer, the matching reader, and how far each value may drift through
// that format's encoding.
struct RoundTrip {
    const char* name;
    std::function<std::string(std::span<const TrackPoint>)> write;
    std::function<int(App&, std::string_view, TrackRead&)> read;
    int32_t position_tolerance;  // semicircles
    int32_t altitude_tolerance;  // decimetres
    // keeps_pressure says both whether pressure altitudes come back and what TrackRead::pressure
    // must be.
    bool keeps_pressure;
};

// 1e-6 degree printed with six decimals is about 12 semicircles.
constexpr int32_t kSixDecimals = 13;

TEST(TrackFiles, RoundTripsKeepEveryPointWithinTheFormatsPrecision) {
    // The field order is year, month, day of week, day, hour, minute, second, milliseconds, as the
    // time printed in the GPX head test shows; the writers stamp it into their headers.
    const SystemTime now{2026, 12, 0, 12, 23, 5, 6, 0};
    // plt stores feet, so 3 dm covers rounding to a whole foot of 3.048 dm. gpx prints heights to
    // 0.1 m and may lose nothing. mps keeps positions exactly but may drift 9 dm in height. csv
    // prints heights in whole metres, as the 1000 for 10000 in the derived-columns test shows.
    const std::vector<RoundTrip> cases{
        {"plt", [&](auto p) { return format_plt_track(p, now); }, read_plt_track, kSixDecimals, 3, false},
        {"gpx", [&](auto p) { return format_gpx_track(p, now); }, read_gpx_track, kSixDecimals, 0, false},
        {"mps", [](auto p) { return format_mps_file(p, {}); }, read_mps_track, 0, 9, false},
        {"csv", [](auto p) { return format_csv_track(p, CsvColumns{}); }, read_csv_track, kSixDecimals, 9, true},
    };
    // The second track lies south of the equator and west of the prime meridian, so negative
    // latitudes and longitudes go through every format.
    for (const auto& track : {sample_track(), sample_track(-33.51234, -70.25678)}) {
        for (const RoundTrip& c : cases) {
            SCOPED_TRACE(c.name);
            FormatUi ui;
            App app(ui);
            TrackRead read;
            const std::string bytes = c.write(track);
            // A reader returns the number of points it read; the last box text is printed on
            // failure so that a refusal shows its reason.
            ASSERT_EQ(c.read(app, bytes, read), static_cast<int>(track.size())) << ui.last_box_text();
            for (std::size_t i = 0; i < track.size(); ++i) {
                EXPECT_EQ(read.points[i].time, track[i].time) << i;
                EXPECT_LE(std::abs(read.points[i].latitude - track[i].latitude), c.position_tolerance) << i;
                EXPECT_LE(std::abs(read.points[i].longitude - track[i].longitude), c.position_tolerance) << i;
                EXPECT_LE(std::abs(read.points[i].gps_altitude - track[i].gps_altitude), c.altitude_tolerance) << i;
                // Formats without pressure must read it back as 0.
                EXPECT_EQ(read.points[i].pressure_altitude, c.keeps_pressure ? track[i].pressure_altitude : 0) << i;
            }
            EXPECT_EQ(read.pressure, c.keeps_pressure);
            // A good read must raise no message box at all.
            EXPECT_TRUE(ui.boxes.empty());
        }
    }
}

// One malformed input, the reader it goes to, and the exact box text it must produce.
struct Refusal {
    const char* name;
    std::function<int(App&, std::string_view, TrackRead&)> read;
    std::string input;
    std::string message;
};

std::string plt_with(const std::string& count, const std::string& point) {
    return "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
           "0,2,255,x,0,0,2,8421376\r\n" +
           count + "\r\n" + point;
}

// Wraps a body as "$body*XX\r\n", where XX is the XOR of every body character in two uppercase hex
// digits, so that a case fails only where it means to.
std::string magellan_line(const std::string& body) {
    uint8_t x = 0;
    for (const char c : body) x ^= static_cast<uint8_t>(c);
    char sum[8];
    // The sentence's tail uses 6 of sum's 8 bytes: the '*', two hex digits, CR, LF and the
    // terminator.
    std::snprintf(sum, sizeof sum, "*%02X\r\n", x);
    return "$" + body + sum;
}

TEST(TrackFiles, ReadersRefuseMalformedInputWithTheirMessage) {
    // A point line the reader accepts; the plt refusals below each change one field of it. Under
    // the header's feet unit, 4291 ft is about 1308 m.
    const std::string good_point = "  46.272633,  13.472850,1,   4291,43631.5786458, 15-jun-19, 13:53:15\r\n";
    // The edges probed here: a latitude of exactly 90 and a longitude of exactly -180 are both
    // refused. A count promising more points than follow refuses the whole file. The truncated mps
    // input is 16 bytes, so the record after the 13-byte header, at offset 0dh, ends inside its
    // 4-byte length field. The dat inputs are 12 bytes (too small), 18 bytes (not a multiple of 4)
    // and 20 zero bytes, which pass both size checks but hold no positions.
    const std::vector<Refusal> cases{
        {"plt no lines", read_plt_track, "", "Missing format line (1)"},
        {"plt format", read_plt_track, "Ozi Track\r\n", "Bad format line (1)"},
        {"plt datum", read_plt_track, "OziExplorer Track Point File Version 2.1\r\nNAD27\r\n", "Bad map datum line (2)"},
        {"plt count", read_plt_track, plt_with("x", good_point), "Bad line 6"},
        {"plt missing", read_plt_track, plt_with("2", good_point), "Missing line(s)"},
        {"plt low altitude", read_plt_track,
         plt_with("1", "  46.272633,  13.472850,1,  -2500,43631.5786458, 15-jun-19, 13:53:15\r\n"), "Bad line 7"},
        {"plt latitude", read_plt_track,
         plt_with("1", "  90.000000,  13.472850,1,   4291,43631.5786458, 15-jun-19, 13:53:15\r\n"), "Bad line 7"},
        {"plt early date", read_plt_track,
         plt_with("1", "  46.272633,  13.472850,1,   4291,32872.0, 15-jun-19, 13:53:15\r\n"), "Bad line 7"},
        {"csv header", read_csv_track, "time;lat;lon\r\n2019-06-15T13:53:15Z;47.5;13.2\r\n",
         "Could not determine items from header"},
        {"csv quote", read_csv_track, "Time,Latitude,Longitude\r\n2019-06-15T13:53:15Z,4\"7,13\r\n", "Error parsing line 2"},
        {"csv time", read_csv_track, "Time,Latitude,Longitude\r\n\r\nyesterday,47,13\r\n", "Error decoding time on line 3"},
        {"csv latitude", read_csv_track, "Time,Latitude,Longitude\r\n2019-06-15T13:53:15Z,north,13\r\n",
         "Error decoding latitude on line 2"},
        {"csv latitude range", read_csv_track, "Time,Latitude,Longitude\r\n2019-06-15T13:53:15Z,90,13\r\n",
         "Latitude out of range on line 2"},
        {"csv longitude range", read_csv_track, "Time,Latitude,Longitude\r\n2019-06-15T13:53:15Z,45,-180\r\n",
         "Longitude out of range on line 2"},
        {"csv height", read_csv_track, "Time,Latitude,Longitude,H-GPS\r\n2019-06-15T13:53:15Z,45,8,high\r\n",
         "Bad GPS height data on line 2"},
        {"csv pressure", read_csv_track, "Time,Latitude,Longitude,H-Baro\r\n2019-06-15T13:53:15Z,45,8,x\r\n",
         "Bad pressure height data on line 2"},
        {"gpx no tags", read_gpx_track, "just text", "No tags found"},
        {"gpx bom", read_gpx_track, "xx<?xml version=\"1.0\"?><gpx></gpx>", "Unknown BOM before opening tag '<?xml>'"},
        {"gpx declaration", read_gpx_track, "<gpx></gpx>", "Missing opening tag '<?xml>'"},
        {"gpx nesting", read_gpx_track, "<?xml version=\"1.0\"?><gpx><trk></gpx>", "Tag <trk> is terminated by <gpx>"},
        {"gpx unclosed", read_gpx_track, "<?xml version=\"1.0\"?><gpx><trk></trk>", "Nesting level not zero at end-of-file"},
        {"gpx no track", read_gpx_track, "<?xml version=\"1.0\"?><gpx></gpx>", "No tracks found"},
        {"gpx time", read_gpx_track,
         "<?xml version=\"1.0\"?><gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>noon</time></trkpt></trkseg></trk></gpx>",
         "Bad time data for position 1"},
        {"gpx missing time", read_gpx_track,
         "<?xml version=\"1.0\"?><gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"></trkpt></trkseg></trk></gpx>",
         "Missing tag(s) for position 1"},
        {"gpx latitude", read_gpx_track,
         "<?xml version=\"1.0\"?><gpx><trk><trkseg><trkpt lat=\"x\" lon=\"2\"><time>2019-06-15T13:53:15Z</time>"
         "</trkpt></trkseg></trk></gpx>",
         "Missing/bad latitude data in position 1"},
        {"mps signature", read_mps_track, "MsRcX", "Not a MapSource file"},
        {"mps version", read_mps_track, std::string("MsRcd\0\2\0\0\0Dz\0", 13), "Unsupported MapSource version"},
        {"mps truncated", read_mps_track, std::string("MsRcd\0\2\0\0\0Di\0\x09\0\0\0A", 16), "File format error at 0000000dh"},
        {"dat small", read_dat_track, std::string(12, '\0'), "File header too small"},
        {"dat odd size", read_dat_track, std::string(18, '\0'), "File size not a multiple of 4"},
        {"dat zero", read_dat_track, std::string(20, '\0'), "Zero track positions"},
        {"magellan checksum", read_magellan_track, "$PMGNTRK,4613.000,N,01328.000,E,1308,M,135315,A,T,150619*00\r\n",
         "Bad line 1"},
        {"magellan type", read_magellan_track, magellan_line("GPGGA,1,2"), "Bad line 1"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        FormatUi ui;
        App app(ui);
        TrackRead read;
        // Pre-filling three points checks that a refusal also clears whatever the TrackRead held
        // before.
        read.points.resize(3);
        EXPECT_EQ(c.read(app, c.input, read), 0);
        EXPECT_TRUE(read.points.empty());
        EXPECT_EQ(ui.last_box_text(), c.message);
    }
}

TEST(TrackFiles, CsvFindsSemicolonColumnsAndDecimalCommas) {
    FormatUi ui;
    App app(ui);
    TrackRead read;
    // One line covers semicolon separators, padded header names, a decimal comma, a quoted field
    // whose comma is part of the number, and "Altitude" as the GPS height column; 1308.7 m becomes
    // 13087 dm.
    const std::string text = "Time; Latitude ;Longitude;Altitude\r\n2019-06-15T13:53:15Z; 47,5 ;\"13,25\";  1308.7\r\n";
    ASSERT_EQ(read_csv_track(app, text, read), 1) << ui.last_box_text();
    EXPECT_EQ(read.points[0].latitude, degrees_to_semicircles(47.5));
    EXPECT_EQ(read.points[0].longitude, degrees_to_semicircles(13.25));
    EXPECT_EQ(read.points[0].gps_altitude, 13087);
    // With no pressure column the read reports no pressure data.
    EXPECT_FALSE(read.pressure);
}

// Due north at 10 m/s, climbing 1 m/s: speed 36 km/h, bearing 0, vario 1.0.
TEST(TrackFiles, CsvDerivedColumns) {
    std::vector<TrackPoint> points;
    const uint32_t start = at(2020, 5, 1, 10, 0, 0);
    for (int i = 0; i < 8; ++i) {
        TrackPoint p;
        p.time = start + static_cast<uint32_t>(i * 10);
        // Each step adds 100/111180 degree, taken as 100 m; the 0.002 km tolerance on RelDist
        // below absorbs the distance model's difference.
        p.latitude = degrees_to_semicircles(46.0 + i * 100.0 / 111180.0);
        p.longitude = degrees_to_semicircles(8.0);
        p.gps_altitude = 10000 + i * 100;
        points.push_back(p);
    }
    CsvColumns c;
    // Every optional column is on, with three different window lengths, so each window is checked
    // on its own.
    c.absolute_time = c.elapsed_time = c.distance_from_start = c.accumulated_distance = true;
    c.bearing_seconds = 20;
    c.speed_seconds = 25;
    c.vario_seconds = 15;
    const std::string text = format_csv_track(points, c);
    const std::vector<std::string_view> lines = split_lines(text);
    // A header line plus one line per point.
    ASSERT_EQ(lines.size(), 9U);
    EXPECT_EQ(lines[0], "Date/time,Latitude,Longitude,H-GPS,H-Baro,AbsTime,RelTime,RelDist,AccDist,Bearing,Speed,Vario");
    // At the first point the windows cover no time, so bearing, speed and vario all print as zero.
    // AbsTime puts the day before the month and two spaces before the clock time.
    EXPECT_EQ(lines[1], "2020-05-01T10:00:00Z,46.000000,8.000000,1000,0,1/5/2020  10:00:00,0:00:00,0.000,0.000,0,0.0,0.0");
    // The fourth line: 30 s in, 0.3 km from the start; the speed window runs over the whole 25 s.
    EXPECT_EQ(lines[4].substr(0, 60), "2020-05-01T10:00:30Z,46.002698,8.000000,1030,0,1/5/2020  10:");
    // The 12 columns are the five base ones, then AbsTime, RelTime, RelDist, AccDist, Bearing,
    // Speed and Vario.
    const std::vector<std::string_view> f = split_fields(lines[4], ',');
    ASSERT_EQ(f.size(), 12U);
    EXPECT_EQ(f[6], "0:00:30");
    EXPECT_NEAR(std::stod(std::string(f[7])), 0.300, 0.002);
    EXPECT_EQ(f[9], "0");
    // At 30 s the 25 s speed window lies wholly on the track: 250 m in 25 s is 10 m/s, or 36.0
    // km/h. The 15 s vario window sees 15 m of climb, giving 1.0 m/s.
    EXPECT_EQ(f[10], "36.0");
    EXPECT_EQ(f[11], "1.0");
    // The second line's windows reach the first position and still divide by the full window.
    const std::vector<std::string_view> second = split_fields(lines[2], ',');
    EXPECT_EQ(second[10], "14.4");  // 100 m over 25 s
}

// The window columns against a direct walk back over an irregular track with
// repeated times and pauses.
TEST(TrackFiles, CsvWindowsMatchAWalkBack) {
    std::vector<TrackPoint> points;
    uint32_t t = at(2020, 5, 1, 10, 0, 0);
    // Step lengths repeat every ten points: the zeros give repeated times, and the 30 s step is a
    // pause longer than the 10 s window.
    const uint32_t steps[] = {0, 1, 3, 7, 1, 0, 2, 30, 1, 1};
    for (int i = 0; i < 60; ++i) {
        TrackPoint p;
        t += steps[i % 10];
        p.time = t;
        p.latitude = degrees_to_semicircles(46.0 + std::sin(i * 0.3) * 0.002 + i * 0.0001);
        p.longitude = degrees_to_semicircles(8.0 + std::cos(i * 0.2) * 0.003);
        // (i*37)%50 keeps the pressure altitude jumping within 1000..1049, so the vario changes
        // sign.
        p.pressure_altitude = 1000 + (i * 37) % 50;
        points.push_back(p);
    }
    // The reference distance uses the same geo_distance routine, in metres.
    const auto metres = [](const TrackPoint& a, const TrackPoint& b) {
        double d = 0;
        geo_distance(semicircles_to_radians(a.latitude, a.longitude), semicircles_to_radians(b.latitude, b.longitude), d);
        return d;
    };
    const int window = 10;
    CsvColumns c;
    c.speed_seconds = c.vario_seconds = window;
    const std::string text = format_csv_track(points, c);
    const std::vector<std::string_view> lines = split_lines(text);
    // Point 0 is skipped; because of the header, lines[i + 1] is point i.
    for (std::size_t i = 1; i < points.size(); ++i) {
        // If the walk reaches point 0 before the window is used up, distance keeps what it found
        // and the start altitude stays point 0's. The division below is still by the full window,
        // as in the writer's second line in the test above.
        double remaining = window, distance = 0, start_altitude = points[0].pressure_altitude;
        for (std::size_t j = i; j > 0; --j) {
            const double dt = static_cast<double>(points[j].time) - points[j - 1].time;
            // Segments with no elapsed time add neither distance nor window time.
            if (dt <= 0) continue;
            // Only the part of the oldest segment that lies inside the window counts: with 4 s
            // left and a 7 s segment, share is 4/7 of its length.
            const double share = std::min(1.0, remaining / dt);
            distance += metres(points[j - 1], points[j]) * share;
            if (dt >= remaining) {
                // The altitude at the window start is interpolated back from point j by the same
                // share.
                start_altitude = points[j].pressure_altitude - share * (points[j].pressure_altitude - points[j - 1].pressure_altitude);
                break;
            }
            remaining -= dt;
        }
        const std::vector<std::string_view> f = split_fields(lines[i + 1], ',');
        // The default columns plus speed and vario make seven fields, with speed at index 5 and
        // vario at 6.
        ASSERT_EQ(f.size(), 7U);
        // Metres per window times 3.6 gives km/h; 0.051 allows for the single printed decimal.
        EXPECT_NEAR(std::stod(std::string(f[5])), distance * 3.6 / window, 0.051) << i;
        EXPECT_NEAR(std::stod(std::string(f[6])), (points[i].pressure_altitude - start_altitude) / window, 0.051) << i;
    }
}

TEST(TrackFiles, GpxHeadAndOneSegment) {
    const SystemTime now{2026, 12, 0, 12, 23, 5, 6, 0};
    std::vector<TrackPoint> one = sample_track();
    // A single point makes the bounds collapse onto it.
    one.resize(1);
    const std::string text = format_gpx_track(one, now);
    // Header lines are matched with their exact indentation and CRLF endings.
    EXPECT_NE(text.find("     creator=\"Zentrak 4.77\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("    <time>2026-12-12T23:05:06Z</time>\r\n"), std::string::npos);
    // Coordinates print with six decimals, so 46.27263 appears as 46.272630.
    EXPECT_NE(text.find("<bounds minlat=\"46.272630\" minlon=\"13.472850\" maxlat=\"46.272630\" maxlon=\"13.472850\"/>"),
              std::string::npos);
    // The segment closes right after its only point, and 13080 dm prints as 1308.0.
    EXPECT_NE(text.find("      <trkpt lat=\"46.272630\" lon=\"13.472850\">\r\n        <ele>1308.0</ele>\r\n"
                        "        <time>2019-06-15T13:53:15Z</time>\r\n      </trkpt>\r\n    </trkseg>\r\n"),
              std::string::npos);
}

TEST(TrackFiles, GpxWithSeveralSegmentsAsksWhichOne) {
    // The text starts with a UTF-8 byte order mark. An empty self-closed segment sits between two
    // real ones, and only the third segment's first point carries an ele.
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><gpx><trk><trkseg>"
        "<trkpt lat=\"1\" lon=\"2\"><time>2019-06-15T13:53:15Z</time></trkpt></trkseg><trkseg/>"
        "<trkseg><trkpt lat=\"3.5\" lon=\"-4\"><ele>12.34</ele><time>2019-06-16T08:00:01Z</time></trkpt>"
        "<trkpt lat=\"3.6\" lon=\"-4\"><time>2019-06-16T08:00:02Z</time></trkpt></trkseg></trk></gpx>";
    FormatUi ui;
    App app(ui);
    TrackRead read;
    // The answer is a zero-based row of the offered list, so 1 picks the second row.
    ui.select_track_answer = 1;
    ASSERT_EQ(read_gpx_track(app, text, read), 2);
    ASSERT_EQ(ui.select_track_rows.size(), 1U);
    // The empty segment is not offered. Each row shows its segment's first time, with three spaces
    // between date and clock time.
    EXPECT_EQ(ui.select_track_rows[0], (std::vector<std::string>{"2019-06-15   13:53:15", "2019-06-16   08:00:01"}));
    // 12.34 m is read as 123 dm.
    EXPECT_EQ(read.points[0].gps_altitude, 123);
    EXPECT_EQ(read.points[0].latitude, degrees_to_semicircles(3.5));
    ui.select_track_answer = -1;  // Cancel: nothing, no message
    EXPECT_EQ(read_gpx_track(app, text, read), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(TrackFiles, MapSourceLayoutAndConcatenatedTrackRecords) {
    std::vector<TrackPoint> track = sample_track();
    track.resize(2);
    const std::string bytes = format_mps_file(track, {});
    // Signature, 'D' record "i", the 27-byte 'A' record, then the track record.
    EXPECT_EQ(bytes.substr(0, 13), std::string("MsRcd\0\2\0\0\0Di\0", 13));
    // The 'A' record's length, 0x1B = 27, is little-endian and counts the bytes after its type
    // byte.
    EXPECT_EQ(bytes.substr(13, 5), std::string("\x1B\0\0\0A", 5));
    // The track record starts at offset 45, after the 13-byte header, the 5-byte 'A' header and
    // its 27 body bytes.
    const std::size_t t = 13 + 5 + 27;
    // The track body is 37 bytes plus 31 per point, which is 99 for two points and fits in the low
    // length byte.
    EXPECT_EQ(static_cast<uint8_t>(bytes[t]), 37 + 31 * 2);
    EXPECT_EQ(bytes[t + 4], 'T');
    EXPECT_EQ(bytes.substr(t + 5, 28), std::string("Zentrak track log source   \0", 28));
    // The file ends with the 'V' end record and its 2-byte body.
    EXPECT_EQ(bytes.substr(bytes.size() - 7), std::string("\2\0\0\0V\0\1", 7));

    // A second track record goes on the same track, its first point starting a segment.
    const std::string record = bytes.substr(t, 5 + 37 + 62);
    // The doubled file keeps the header and end record and repeats the track record between them.
    const std::string doubled = bytes.substr(0, t) + record + record + bytes.substr(bytes.size() - 7);
    FormatUi ui;
    App app(ui);
    TrackRead read;
    // Both records land on one track, giving four points.
    ASSERT_EQ(read_mps_track(app, doubled, read), 4);
    EXPECT_EQ(read.points[2].flags, kSegmentStart);
    // Points 2 and 3 repeat the record's two points, so point 3 carries the second sample time.
    EXPECT_EQ(read.points[3].time, track[1].time);
    // Data after the end record is refused.
    EXPECT_EQ(read_mps_track(app, doubled + "x", read), 0);
    // The offset prints as eight lowercase hex digits and an h; here it is the old file size,
    // where the extra byte starts.
    EXPECT_EQ(ui.last_box_text(), "File format error at " + [&] {
        char t8[16];
        std::snprintf(t8, sizeof t8, "%08xh", static_cast<unsigned>(doubled.size()));
        return std::string(t8);
    }());
}

// A .dat file built word by word from its published layout.
std::string dat_file(bool altitudes, bool validation, bool break_sum) {
    // The header words are a leading word, the altitude flag, the count of two positions, and the
    // zone word.
    std::vector<uint32_t> words{0, 0, 2, 0};
    // Bit 24 of the second word says rows carry an altitude word, so rows are 4 words with it and
    // 3 without.
    words[1] = altitudes ? 0x01000000U : 0;
    // The high bit marks the zone word, with zone 32 in its second byte and band 'T' in its low
    // byte, matching the UTM position the test expects.
    words[3] = 0x80000000U | (32U << 8) | 'T';
    const uint32_t t0 = at(2008, 7, 1, 12, 0, 0);
    // Rows hold time, easting, northing and altitude; 0xFFFFFF9C is -100 in two's complement, the
    // first point's expected altitude.
    const uint32_t rows[2][4] = {{t0, 456789, 5234567, 0xFFFFFF9CU}, {t0 + 2, 456800, 5234600, 1234}};
    for (const auto& row : rows) {
        words.push_back(row[0]);
        words.push_back(row[1]);
        words.push_back(row[2]);
        if (altitudes) words.push_back(row[3]);
    }
    uint32_t sum = 0;
    for (const uint32_t w : words) sum += w;
    // The checksum word makes all words sum to zero modulo 2^32; break_sum adds 1 so that the sum
    // check fails.
    words.push_back(0U - sum + (break_sum ? 1 : 0));
    if (validation) {
        uint64_t h = 0;
        // The validation word is the complement of a running remainder over every word before it,
        // the checksum word included.
        for (const uint32_t w : words) h = ((h << 32) + w) % 1431655777ULL;
        words.push_back(static_cast<uint32_t>(~h));
    }
    std::string bytes;
    for (const uint32_t w : words) {
        // Words are stored big-endian, most significant byte first.
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<char>((w >> s) & 0xFF));
    }
    return bytes;
}

TEST(TrackFiles, OldLogbookFormat) {
    FormatUi ui;
    App app(ui);
    TrackRead read;
    // With altitudes and validation on, the file has 4 header words, 2 rows of 4, a checksum and a
    // validation word: 14 words, or 56 bytes.
    ASSERT_EQ(read_dat_track(app, dat_file(true, true, false), read), 2) << ui.last_box_text();
    UtmPosition utm;
    utm.zone = 32;
    utm.band = 'T';
    utm.easting = 456789;
    utm.northing = 5234567;
    GeoPosition geo;
    // The expected position comes from the same UTM conversion, so the check covers only how the
    // reader passes zone, band and grid values to it.
    geo_from_utm(utm, geo);
    EXPECT_EQ(read.points[0].latitude, radians_to_semicircles(geo.latitude));
    EXPECT_EQ(read.points[0].longitude, radians_to_semicircles(geo.longitude));
    EXPECT_EQ(read.points[0].gps_altitude, -100);
    EXPECT_EQ(read.points[1].gps_altitude, 1234);
    EXPECT_EQ(read.points[1].time, at(2008, 7, 1, 12, 0, 2));
    // Without the altitude flag the rows have three words, and altitudes read as 0.
    EXPECT_EQ(read_dat_track(app, dat_file(false, false, false), read), 2);
    EXPECT_EQ(read.points[1].gps_altitude, 0);

    EXPECT_EQ(read_dat_track(app, dat_file(true, true, true), read), 0);
    EXPECT_EQ(ui.last_box_text(), "Checksum verification failed");
    std::string forged = dat_file(true, true, false);
    // Flipping a bit of the final, validation word is reported as a validation failure, not a
    // checksum failure.
    forged.back() ^= 1;
    EXPECT_EQ(read_dat_track(app, forged, read), 0);
    EXPECT_EQ(ui.last_box_text(), "Data validation failed");
    // Four extra zero bytes keep the size a multiple of 4 but no longer match two positions.
    EXPECT_EQ(read_dat_track(app, dat_file(true, true, false) + std::string(4, '\0'), read), 0);
    EXPECT_EQ(ui.last_box_text(), "File size not consistent with track positions");
    std::string unmarked = dat_file(false, false, false);
    // Byte 12 is the top byte of the zone word, so this clears its marker bit; the message counts
    // words from 1.
    unmarked[12] = 0;
    EXPECT_EQ(read_dat_track(app, unmarked, read), 0);
    EXPECT_EQ(ui.last_box_text(), "Bad DWORD number 4");

    TempFolder folder;
    format_test::write_file(folder.file("old.dat"), dat_file(true, false, false));
    // The name is given without its extension, and the reader finds old.dat.
    EXPECT_EQ(read_dat_named(app, folder.file("old"), read), 2);
    EXPECT_EQ(read_dat_named(app, folder.file("missing"), read), 0);
    format_test::write_file(folder.file("empty.dat"), "");
    EXPECT_EQ(read_dat_named(app, folder.file("empty"), read), 0);
    EXPECT_EQ(ui.last_box_text(), "File is empty");
}

TEST(TrackFiles, MagellanSkipsInactiveFixesAndStopsAtTheEnd) {
    // After the field description line come: a valid fix with fractional seconds and west
    // longitude, an inactive fix marked V, a valid fix in feet south of the equator, the end
    // command, and text after it.
    const std::string text = "$PMGNFMT,%TRK,LAT,HEMI,LON,HEMI,ALT,UNIT,TIME,VALID,NAME,%META,ASCII\r\n" +
                             magellan_line("PMGNTRK,4613.500,N,01328.250,W,01308,M,135315.50,A,,150619") +
                             magellan_line("PMGNTRK,4613.600,N,01328.250,W,01308,M,135320,V,,150619") +
                             magellan_line("PMGNTRK,4613.700,S,01328.250,E,1000,F,135325,A,,150619") +
                             magellan_line("PMGNCMD,END") + "garbage after the end\r\n";
    FormatUi ui;
    App app(ui);
    TrackRead read;
    // Only the two fixes marked A are read, and nothing after the end command is read.
    ASSERT_EQ(read_magellan_track(app, text, read), 2) << ui.last_box_text();
    // 13:53:15.50 rounds up to 13:53:16.
    EXPECT_EQ(read.points[0].time, at(2019, 6, 15, 13, 53, 16));
    // Latitude is degrees and decimal minutes, so 4613.500 is 46 degrees 13.5 minutes.
    EXPECT_EQ(read.points[0].latitude, degrees_to_semicircles(46 + 13.5 / 60));
    EXPECT_LT(read.points[0].longitude, 0);
    // 01308 M is 1308 m, or 13080 dm; below, 1000 F is 304.8 m, or 3048 dm.
    EXPECT_EQ(read.points[0].gps_altitude, 13080);
    EXPECT_EQ(read.points[1].gps_altitude, 3048);
    EXPECT_LT(read.points[1].latitude, 0);
    EXPECT_EQ(read.points[0].flags, kSegmentStart);
}

// The open dialog's type decides the reader; the save dialog's type the writer.
TEST(TrackFiles, OpenAndSaveCommandsFollowTheChosenType) {
    TempFolder folder;
    FormatUi ui;
    App app(ui);
    app.track.points = sample_track();
    // Every row is selected, so all 40 positions are written.
    for (int i = 0; i < app.track.count(); ++i) app.selected_rows.push_back(i);
    app.settings.set_number("LogExportExt", 4);  // GPX
    // The name has no extension; the GPX writer chosen by the setting adds .gpx.
    ui.file_answers.push_back(folder.file("flight"));
    ASSERT_EQ(save_track_file(app), 40) << ui.last_box_text();
    EXPECT_EQ(ui.last_status(), "40 positions written");
    // A successful save remembers its folder in TrackLogDir.
    EXPECT_EQ(app.settings.text("TrackLogDir"), folder.path());
    EXPECT_EQ(format_test::read_file(folder.file("flight.gpx")).substr(0, 5), "<?xml");
    EXPECT_EQ(folder.entries(), 1U);  // no temporary file left behind

    // An existing file is only replaced after the question.
    ui.file_answers.push_back(folder.file("flight.gpx"));
    // Cancelling the overwrite question makes the save return 0.
    ui.box_answers.push_back(kBoxCancel);
    EXPECT_EQ(save_track_file(app), 0);
    EXPECT_EQ(ui.last_box_text(), "File already exists, overwrite ?");
    // A file that cannot be created: the box, and the status and file lines cleared.
    ui.file_answers.push_back(folder.file("no-such-folder/flight"));
    EXPECT_EQ(save_track_file(app), 0);
    EXPECT_EQ(ui.boxes.back().caption, "Error opening file");
    EXPECT_EQ(ui.last_status(), "");
    EXPECT_EQ(ui.details.back(), "");
    // TopNavigator without a raw dump.
    app.settings.set_number("LogExportExt", 3);
    ui.file_answers.push_back(folder.file("flight"));
    EXPECT_EQ(save_track_file(app), 0);
    EXPECT_EQ(ui.last_box_text(), "No TopNav log downloaded");

    FormatUi reader_ui;
    App reader(reader_ui);
    reader.settings.set_number("LogImportExt", 8);  // GPX
    reader_ui.file_answers.push_back(folder.file("flight.gpx"));
    // The reader's result replaces the app's track.
    EXPECT_EQ(open_track_file(reader), 40) << reader_ui.last_box_text();
    EXPECT_EQ(reader.track.count(), 40);
    // The last point's time survives the GPX round trip.
    EXPECT_EQ(reader.track.points[39].time, app.track.points[39].time);

    // An empty file is refused before any reader runs.
    format_test::write_file(folder.file("empty.plt"), "");
    reader.settings.set_number("LogImportExt", 2);
    reader_ui.file_answers.push_back(folder.file("empty.plt"));
    EXPECT_EQ(open_track_file(reader), 0);
    EXPECT_EQ(reader_ui.last_box_text(), "File is empty");
    // The refused file leaves the earlier 40-point track untouched.
    EXPECT_EQ(reader.track.count(), 40);
}

// The open dialog starts on "All track files" and lists each type once; the
// file, not the filter, chooses the reader.
TEST(TrackFiles, OpenDialogDefaultsToAllTrackFilesAndTheFileChoosesTheReader) {
    TempFolder folder;
    FormatUi ui;
    App app(ui);
    // Two default points are enough for the content check on the file without an extension.
    const std::string plt = format_plt_track(std::vector<TrackPoint>(2), SystemTime{2026, 12, 0, 12, 0, 0, 0, 0});
    format_test::write_file(folder.file("flight.plt"), plt);
    format_test::write_file(folder.file("no-extension"), plt);
    format_test::write_file(folder.file("day.igc"),
                            "AXZT001\r\nHFDTE150619\r\nB1000004600000N00700000EA0100001234\r\n"
                            "B1000014600010N00700010EA0100101235\r\n");
    const struct {
        const char* file;
        int filter;  // as chosen in the dialog
        int count;
    } cases[] = {
        {"flight.plt", 1, 2},     // "All track files"
        {"day.igc", 2, 2},        // an .igc under the Logvane filter is still IGC
        {"no-extension", 11, 2},  // "All files": the content says OziExplorer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each answer pairs a path with the 1-based index of the filter chosen.
        ui.filtered_answers.push_back({folder.file(c.file), c.filter});
        // The app asks whether to replace the current track, and Overwrite lets each case load.
        ui.new_track_log_answers.push_back(NewTrackLogChoice::Overwrite);
        EXPECT_EQ(open_track_file(app), c.count) << ui.last_box_text();
        // The details line shows the path of the file that was read.
        EXPECT_EQ(ui.details.back(), folder.file(c.file));
    }
    const FilteredFileRequest& request = ui.filtered_requests.back();
    EXPECT_EQ(request.title, "Read track log");
    // The dialog opens on index 1, which is filters[0], "All track files".
    EXPECT_EQ(request.filter_index, 1);
    ASSERT_EQ(request.filters.size(), 11U);
    EXPECT_EQ(request.filters[0].label, "All track files (*.kml *.plt *.dat *.tnc *.mps *.log *.igc *.gpx *.csv)");
    EXPECT_EQ(request.filters[1].label, "Logvane files (*.kml)");
    EXPECT_EQ(request.filters[10].label, "All files (*.*)");
    EXPECT_EQ(app.settings.number("LogImportExt"), 1);  // the Logvane filter was chosen once
    // The extension decides case-insensitively; an unknown extension with unrecognised content
    // gives an empty kind.
    EXPECT_EQ(track_file_kind("x/FLIGHT.IGC", "", 0), ".igc");
    EXPECT_EQ(track_file_kind("x/notes.txt", "hello", 0), "");
}

TEST(TrackFiles, CsvParameterDialogChecksTheNumbers) {
    FormatUi ui;
    App app(ui);
    CsvParameterFields bad;
    bad.speed_seconds = "1x";
    CsvParameterFields good;
    good.absolute_time = true;
    good.bearing_seconds = " 20 ";
    good.vario_seconds = "";
    good.bearing_400 = true;
    // The dialog is answered twice: the first set is refused with a box, then the second is
    // stored.
    ui.csv_answers = {bad, good};
    ASSERT_TRUE(set_csv_parameters(app));
    EXPECT_EQ(ui.boxes.at(0).text, "Bad speed input");
    EXPECT_EQ(ui.boxes.at(0).caption, "Check csv parameters");
    const CsvColumns c = csv_columns_from_settings(app);
    EXPECT_TRUE(c.absolute_time);
    // Surrounding spaces are trimmed, and an empty field reads as 0.
    EXPECT_EQ(c.bearing_seconds, 20);
    EXPECT_EQ(c.vario_seconds, 0);
    EXPECT_TRUE(c.bearing_400);
}

}  // namespace
}  // namespace zk
