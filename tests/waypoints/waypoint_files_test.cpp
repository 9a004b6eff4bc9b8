// Waypoint files: round trips through every format, recognition by content,
// the identifier question, byte layouts and the open and save commands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "formats/tracks/file_text.h"
#include "formats/waypoints/waypoint_commands.h"
#include "formats/waypoints/waypoint_readers.h"
#include "formats/waypoints/waypoint_writers.h"
#include "tests/tracks/format_test_support.h"

namespace zk {
namespace {

using format_test::FormatUi;
using format_test::TempFolder;

// A fixed clock value passed to every writer, so any date field stamped from it is the same on
// each run and can be compared byte for byte.
const SystemTime kNow{2026, 12, 0, 12, 23, 5, 6, 0};

// Builds a waypoint from degrees. Latitude and longitude become semicircles, the unit every
// tolerance in this file is measured in.
Waypoint waypoint(const char* id, double lat, double lon, int altitude, const char* comment, int type, uint32_t time) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(comment);
    w.latitude = degrees_to_semicircles(lat);
    w.longitude = degrees_to_semicircles(lon);
    w.altitude = altitude;
    w.type = type;
    w.time = time;
    return w;
}

// Three waypoints that cover the signs and sizes of coordinates. The first is north-east. The
// second is south-west with airfield type 1. The third lies a few thousandths of a degree from
// both zero lines and has an empty comment. Their times are one minute apart.
std::vector<Waypoint> sample_waypoints() {
    const uint32_t t = timestamp_from_date(SystemTime{2019, 6, 0, 15, 13, 53, 15, 0});
    return {waypoint("TP01", 46.2726331, 13.4728501, 1308, "Kobala launch", 0, t),
            waypoint("LAND2", -33.5123456, -70.2512345, 500, "Landing field", 1, t + 60),
            waypoint("X9", 0.0012345, -0.0054321, 0, "", 0, t + 120)};
}

// What one write type must preserve when its output is read back; fields that are false are not
// checked.
struct Format {
    int type;                 // write type 1..9
    int32_t tolerance;        // semicircles
    bool keeps_ids;           // WinPilot reads the waypoint number as identifier
    bool keeps_comment;
    bool keeps_airfield;
    bool keeps_time;
};

TEST(WaypointFiles, RoundTripsThroughEveryFormatKeepPositionsWithinPrecision) {
    // Tolerances follow each format's stored precision at about 11.93 million semicircles per
    // degree. Six decimals of a degree are 1e-6 × 11930465 ≈ 12, hence 13. Seven decimals give
    // about 1.2, hence 3. A thousandth of a minute is about 199, hence 200. MapSource must match
    // exactly.
    const std::vector<Format> formats{
        {1, 13, true, true, false, true},    // Ozi: six decimals of a degree
        {2, 600, true, true, true, false},   // UTM: whole metres
        {3, 40, true, true, true, false},    // Geographical: hundredths of a second
        {4, 0, true, true, false, false},    // MapSource
        {5, 200, true, false, true, false},  // SeeYou: thousandths of a minute; the name is the comment
        {6, 13, true, true, true, true},     // GPX
        {7, 13, true, true, false, false},   // Google Earth
        {8, 200, false, false, true, false}, // WinPilot
        {9, 3, true, true, true, false},     // CompeGPS: seven decimals
    };
    std::vector<Waypoint> written = sample_waypoints();
    // A height far above any flight that one reader takes must come back from every format.
    written.push_back(waypoint("HIGH", 45.25, 6.125, 545285, "Very high", 0, written[0].time));
    // Each format gets its own UI and App, so a box raised by one format cannot show up in the
    // next one's checks.
    for (const Format& f : formats) {
        SCOPED_TRACE(std::string(waypoint_write_description(f.type)));
        FormatUi ui;
        App app(ui);
        std::vector<Waypoint> read;
        // Writing and reading go through text only, so each reader must recognise its format from
        // the bytes without being told the type.
        const std::string bytes = format_waypoint_file(f.type, written, kNow);
        ASSERT_EQ(read_waypoint_text(app, bytes, false, read), static_cast<int>(written.size())) << ui.last_box_text();
        for (std::size_t i = 0; i < written.size(); ++i) {
            const Waypoint& w = written[i];
            const Waypoint& r = read[i];
            EXPECT_LE(std::abs(r.latitude - w.latitude), f.tolerance) << i;
            EXPECT_LE(std::abs(r.longitude - w.longitude), f.tolerance) << i;
            EXPECT_LE(std::abs(r.altitude - w.altitude), 1) << i;
            // WinPilot's reader takes the record number as identifier, so waypoint i comes back as
            // i+1.
            EXPECT_EQ(r.id_text(), f.keeps_ids ? w.id_text() : std::to_string(i + 1)) << i;
            if (f.keeps_comment) { EXPECT_EQ(r.comment_text(), w.comment_text()) << i; }
            if (f.keeps_airfield) { EXPECT_EQ(r.type, w.type) << i; }
            if (f.keeps_time) { EXPECT_EQ(r.time, w.time) << i; }
        }
        // A clean round trip must raise no message box at all, not even a warning.
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST(WaypointFiles, WrittenLinesFollowEachFormatsLayout) {
    // LAND2 is used because its south and west coordinates and its airfield type exercise the
    // hemisphere letters and the type markers.
    const std::vector<Waypoint> w{sample_waypoints()[1]};
    // The values follow from -33.5123456. For SeeYou and WinPilot, 0.5123456 × 60 = 30.741
    // minutes. For the geographical format, 30 minutes plus 0.7407 × 60 = 44.44 seconds. The Ozi
    // line gives the 500 m altitude as 1640 feet, and WinPilot cuts the comment to "Landing fiel".
    const std::vector<std::pair<int, std::string>> cases{
        {1, "   1,LAND2         , -33.512346, -70.251234,43631.5793403,0, 1, 3, 0, 65535,Landing field"
            "                           , 0, 0, 0, 1640\r\n"},
        {3, "LAND2     S 33 30 44.44    W 070 15 04.44   500  Landing field [A]\r\n"},
        {5, "\"Landing field\",LAND2,,3330.741S,07015.074W,500.0m,2,,,,\r\n"},
        {8, "1,33:30.741S,70:15.074W,500,A,LAND2,Landing fiel\r\n"},
        {9, "W  LAND2 A 33.5123456\xBAS 70.2512345\xBAW 12-DEC-2026 23:05:06 500.000000 Landing field\r\n"
            "w Airport,,,,,,,,,\r\n"},
    };
    for (const auto& [type, line] : cases) {
        SCOPED_TRACE(type);
        const std::string text = format_waypoint_file(type, w, kNow);
        // Only the tail of each file is compared, so any header written before the record does not
        // matter.
        EXPECT_EQ(text.substr(text.size() - line.size()), line);
    }
    EXPECT_EQ(format_waypoint_file(2, w, kNow).substr(0, 12), "$FormatUTM\r\n");
    // GPX writes type 1 as "Airport", and KML orders coordinates as longitude, latitude, altitude.
    EXPECT_NE(format_waypoint_file(6, w, kNow).find("    <type>Airport</type>\r\n"), std::string::npos);
    EXPECT_NE(format_waypoint_file(7, w, kNow).find("<coordinates>-70.251234,-33.512346,500.000000</coordinates>"),
              std::string::npos);
}

// The 'W' record of the MapSource file, byte by byte.
TEST(WaypointFiles, MapSourceWaypointRecordLayout) {
    // Raw semicircle values are set so their bytes can be checked exactly: 0x01020304 appears as
    // 04 03 02 01 and -2 as FE FF FF FF, least significant byte first.
    Waypoint w = waypoint("AB", 0, 0, 0, "C", 0, 0);
    w.latitude = 0x01020304;
    w.longitude = -2;
    w.altitude = 2;
    const std::string bytes = format_waypoint_file(4, std::vector<Waypoint>{w}, kNow);
    std::string data("AB\0", 3);
    data += std::string(9, '\0') + std::string(12, '\xFF') + std::string(2, '\0') + std::string(4, '\xFF');
    data += std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF\x01", 9);
    data += std::string("\0\0\0\0\0\0\0\x40", 8);  // 2.0
    data += std::string("C\0", 2) + std::string(17, '\0') + std::string("\x12\0\0\0", 4) + std::string(20, '\0');
    // Fixes where the waypoint record starts. The byte there must equal the record data's length,
    // the byte four further on must be 'W', and the data starts at the fifth byte.
    const std::size_t w_at = 13 + 5 + 27;
    ASSERT_EQ(static_cast<unsigned char>(bytes[w_at]), data.size());
    EXPECT_EQ(bytes[w_at + 4], 'W');
    EXPECT_EQ(bytes.substr(w_at + 5, data.size()), data);
    // What follows the waypoint record is checked as a fixed seven-byte tail.
    EXPECT_EQ(bytes.substr(w_at + 5 + data.size()), std::string("\2\0\0\0V\0\1", 7));
}

// One recognition case. count is the reader's return: -1 for a failed read, 0 for no waypoints
// found, with the box text in message.
struct Recognised {
    const char* name;
    std::string text;
    int count;
    std::string message;  // the box, when any
};

TEST(WaypointFiles, ContentDecidesTheReader) {
    // Rules of recognition and failure checked here: a UTM easting of 2000000 is rejected. SeeYou
    // reading stops at "Related Tasks", so the task point with latitude 9999 is never parsed. KML
    // placemarks outside a folder named "Waypoints" are not taken. XML that is neither GPX nor KML
    // finds nothing instead of failing.
    const std::vector<Recognised> cases{
        {"ozi no altitude, no date",
         "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n"
         "1,TP01,46.272633,13.472850,0,0,1,3,0,65535,Launch,0,0,0,-777\r\n",
         1, ""},
        {"ozi bad latitude", "OziExplorer Waypoint File\r\nWGS 84\r\nR\r\nR\r\n1,TP01,91,13,0,0\r\n", -1, "Bad line 5"},
        {"geo", "$FormatGEO\r\nTP01      N 46 16 21.47    E 013 28 22.26  1308  Launch [a]\r\n", 1, ""},
        {"geo bad", "$FormatGEO\r\nTP01      X 46 16 21.47    E 013 28 22.26  1308  Launch\r\n", -1, "Bad line 2"},
        {"utm negative altitude", "$FormatUTM\r\nTP01     33T   0413405   5125041    -12  Launch\r\n", 1, ""},
        {"utm bad easting", "$FormatUTM\r\nTP01     33T   2000000   5125041    12  Launch\r\n", -1, "Bad line 2"},
        {"seeyou stops at the tasks",
         "name,code,country,lat,lon,elev,style\r\n\"Launch\",tp01,SI,4616.358N,01328.371E,4291ft,5,,,,\r\n"
         "-----Related Tasks-----\r\n\"Task\",x,,9999.000N,01328.371E,0m,1,,,,\r\n",
         1, ""},
        {"compegps utm",
         "G  WGS 84\r\nU  0\r\nW  TP01 33T 413405 5125041 12-DEC-2026 23:05:06 1308.4 Launch site\r\nw AIRFIELD,,\r\n",
         1, ""},
        {"winpilot", "1,46:16:21N,013:28.371E,-12M,A,Launch,Kobala\r\n", 1, ""},
        {"gpx", "<?xml version=\"1.0\"?><gpx><wpt lat=\"46.5\" lon=\"13\"><name>TP01</name><type>airport</type></wpt></gpx>",
         1, ""},
        {"gpx missing name", "<?xml version=\"1.0\"?><gpx><wpt lat=\"46.5\" lon=\"13\"></wpt></gpx>", -1,
         "Missing name data for waypoint 1"},
        {"kml other folder",
         "<?xml version=\"1.0\"?><kml><Document><Folder><name>Tracks</name><Placemark><name>TP01</name>"
         "<Point><coordinates>13,46,0</coordinates></Point></Placemark></Folder></Document></kml>",
         0, "No waypoints found"},
        {"kml bad coordinates",
         "<?xml version=\"1.0\"?><kml><Document><Folder><name>Waypoints</name><Placemark><name>TP01</name>"
         "<Point><coordinates>13;46</coordinates></Point></Placemark></Folder></Document></kml>",
         -1, "Bad <coordinates> in waypoint TP01"},
        {"xml of another kind", "<?xml version=\"1.0\"?><svg></svg>", 0, "No waypoints found"},
        {"text", "nothing to see here", -1, "Bad line 1"},
    };
    for (const Recognised& c : cases) {
        SCOPED_TRACE(c.name);
        FormatUi ui;
        App app(ui);
        std::vector<Waypoint> read;
        EXPECT_EQ(read_waypoint_text(app, c.text, false, read), c.count);
        // A failed read must leave the output empty, hence the clamp of a negative count to zero.
        EXPECT_EQ(read.size(), static_cast<std::size_t>(std::max(c.count, 0)));
        // An empty message means no box was shown.
        EXPECT_EQ(ui.last_box_text(), c.message);
    }
}

TEST(WaypointFiles, FieldsReadFromEachFormat) {
    FormatUi ui;
    App app(ui);
    std::vector<Waypoint> r;
    // Taken before reading, so a waypoint stamped with the current time can be checked to be no
    // earlier.
    const uint32_t before = timestamp_from_date(system_time_now());
    ASSERT_EQ(read_waypoint_text(app,
                                 "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nR\r\nR\r\n"
                                 "1,TP01,46.272633,13.472850,0,0,1,3,0,65535,Launch,0,0,0,-777\r\n"
                                 "2,TP02,46.272633,13.472850,100,0,1,3,0,65535,Deep,0,0,0,-100\r\n",
                                 false, r),
              2);
    // The last field of each Ozi line is the altitude, in feet as the layout test shows, and -777
    // and -100 both read as 0.
    EXPECT_EQ(r[0].altitude, 0);
    EXPECT_GE(r[0].time, before);  // date 0: now
    EXPECT_EQ(r[1].altitude, 0);   // below sea level becomes 0
    EXPECT_EQ(r[1].time, 0U);      // dates before the time base count as its start

    ASSERT_EQ(read_waypoint_text(app, "$FormatGEO\r\nTP01      N 46 16 21.47    E 013 28 22.26  1308  Launch [a]\r\n",
                                 false, r),
              1);
    // The "[a]" marker sets type 1 and is removed from the comment.
    EXPECT_EQ(r[0].type, 1);
    EXPECT_EQ(r[0].comment_text(), "Launch");
    EXPECT_EQ(r[0].altitude, 1308);

    // The line whose name is not quoted is not counted, so one waypoint comes back. 4291 ft ×
    // 0.3048 = 1307.9, which rounds to 1308. Style 5 reads as type 1, and code "tp01" is raised to
    // "TP01".
    ASSERT_EQ(read_waypoint_text(app,
                                 "name,code\r\n\"Launch\",tp01,SI,4616.358N,01328.371E,4291ft,5,,,,\r\n"
                                 "Unquoted,TP02,SI,4616.358N,01328.371E,10m,1,,,,\r\n",
                                 false, r),
              1);
    EXPECT_EQ(r[0].id_text(), "TP01");
    EXPECT_EQ(r[0].altitude, 1308);
    EXPECT_EQ(r[0].type, 1);

    // The CompeGPS UTM line reads even with "x y" in the date fields. 1308.5 rounds up to 1309,
    // and the "w airport" line sets type 1.
    ASSERT_EQ(read_waypoint_text(app, "G  WGS 84\r\nW  TP01 33T 413405 5125041 x y 1308.5 Launch site\r\nw airport\r\n",
                                 false, r),
              1);
    EXPECT_EQ(r[0].altitude, 1309);
    EXPECT_EQ(r[0].type, 1);
    EXPECT_EQ(r[0].comment_text(), "Launch site");
    EXPECT_NEAR(semicircles_to_degrees(r[0].latitude), 46.27, 0.01);

    // Elevation 99.5 rounds to 100, the escaped ampersand becomes "-" in the comment, and the time
    // is taken as written.
    ASSERT_EQ(read_waypoint_text(app,
                                 "<?xml version=\"1.0\"?><gpx><wpt lat=\"46.5\" lon=\"13\"><ele>99.5</ele>"
                                 "<time>2019-06-15T13:53:15Z</time><name>TP01</name><desc>Field &amp; bar</desc>"
                                 "<type>airport</type></wpt></gpx>",
                                 false, r),
              1);
    EXPECT_EQ(r[0].type, 1);
    EXPECT_EQ(r[0].altitude, 100);
    EXPECT_EQ(r[0].comment_text(), "Field - bar");
    EXPECT_EQ(r[0].time, timestamp_from_date(SystemTime{2019, 6, 0, 15, 13, 53, 15, 0}));

    // WinPilot takes both degrees:minutes:seconds and degrees:decimal minutes. An altitude ending
    // in F is feet: 1000 × 0.3048 = 304.8, read as 305.
    ASSERT_EQ(read_waypoint_text(app, "1,46:16:21N,013:28.371W,1000F,T,Launch,Kobala\r\n", false, r), 1);
    EXPECT_EQ(r[0].id_text(), "1");
    EXPECT_EQ(r[0].comment_text(), "Launch");
    EXPECT_EQ(r[0].altitude, 305);
    EXPECT_NEAR(semicircles_to_degrees(r[0].latitude), 46 + 16 / 60.0 + 21 / 3600.0, 1e-7);
    EXPECT_NEAR(semicircles_to_degrees(r[0].longitude), -(13 + 28.371 / 60), 1e-7);
}

// Only lower-case "tp01" and "tp02" need a decision; "TP03" is already valid.
TEST(WaypointFiles, LowerCaseIdentifiersAskOnceWithYesToAll) {
    const std::string text =
        "<?xml version=\"1.0\"?><gpx>"
        "<wpt lat=\"1\" lon=\"1\"><name>tp01</name></wpt><wpt lat=\"2\" lon=\"2\"><name>tp02</name></wpt>"
        "<wpt lat=\"3\" lon=\"3\"><name>TP03</name></wpt></gpx>";
    FormatUi ui;
    App app(ui);
    std::vector<Waypoint> read;
    // YesToAll on the first question raises that identifier and every later one without asking
    // again, so only "tp01" is asked.
    ui.id_answers = {WaypointIdChoice::YesToAll};
    ASSERT_EQ(read_waypoint_text(app, text, true, read), 3);
    EXPECT_EQ(ui.id_questions, std::vector<std::string>{"tp01"});
    EXPECT_EQ(read[1].id_text(), "TP02");

    // Skip drops "tp01" and Yes raises "tp02", leaving two waypoints with "TP02" first.
    ui.id_answers = {WaypointIdChoice::Skip, WaypointIdChoice::Yes};
    ASSERT_EQ(read_waypoint_text(app, text, true, read), 2);
    EXPECT_EQ(read[0].id_text(), "TP02");

    ui.boxes.clear();
    // Cancel abandons the read with a negative result and an empty list.
    ui.id_answers = {WaypointIdChoice::Cancel};
    EXPECT_LT(read_waypoint_text(app, text, true, read), 0);
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(ui.boxes.empty());  // abandoned without a message

    // Not interactive: the identifier fails the read.
    EXPECT_LT(read_waypoint_text(app, text, false, read), 0);
    // The box reports waypoint 1, the first with a lower-case identifier.
    EXPECT_EQ(ui.last_box_text(), "Bad ID for waypoint 1");
}

// Saves only the two selected rows of three in UTM, then reads them back through the open command
// and the batch reader.
TEST(WaypointFiles, OpenAppendsOrReplacesAndSaveWritesAtomically) {
    TempFolder folder;
    FormatUi ui;
    App app(ui);
    app.view_mode = kViewWaypoints;
    app.waypoints.items = sample_waypoints();
    app.selected_rows = {0, 1};
    app.settings.set_number("WptExportExt", 2);  // UTM
    // The answer has no extension, so the save adds ".wpt". The folder holding exactly one entry
    // shows that no temporary file was left behind.
    ui.file_answers.push_back(folder.file("points"));
    ASSERT_EQ(save_waypoint_file(app), 2) << ui.last_box_text();
    EXPECT_EQ(ui.last_status(), "2 waypoints written");
    EXPECT_EQ(ui.last_box_text(), "File written");
    EXPECT_EQ(folder.entries(), 1U);
    EXPECT_EQ(format_test::read_file(folder.file("points.wpt")).substr(0, 10), "$FormatUTM");

    // Read back through the GPX filter: the content decides. The list holds
    // waypoints, so the append question comes first; No replaces the list.
    app.settings.set_number("WptImportExt", 4);
    ui.file_answers.push_back(folder.file("points.wpt"));
    ui.box_answers.push_back(kBoxNo);
    ASSERT_EQ(open_waypoint_file(app), 2);
    EXPECT_EQ(ui.last_box_text(), "Append new waypoints to existing list ?");
    EXPECT_EQ(app.waypoints.count(), 2);
    // The second sample waypoint's airfield type survives the UTM round trip.
    EXPECT_EQ(app.waypoints.items[1].type, 1);

    // Yes appends; the same identifiers ask before overwriting (No keeps both).
    ui.file_answers.push_back(folder.file("points.wpt"));
    // The three answers are used in order: one for appending, then one for each of the two
    // identifiers already in the list.
    ui.box_answers = {kBoxYes, kBoxNo, kBoxNo};
    ASSERT_EQ(open_waypoint_file(app), 2);
    EXPECT_EQ(app.waypoints.count(), 4);

    // A broken file leaves the list as it was.
    format_test::write_file(folder.file("broken.wpt"), "$FormatUTM\r\nTP01 33T 1 2 3\r\nTP02 99Z 1 2 3\r\n");
    ui.file_answers.push_back(folder.file("broken.wpt"));
    EXPECT_EQ(open_waypoint_file(app), 0);
    EXPECT_EQ(ui.last_box_text(), "Bad line 3");
    EXPECT_EQ(app.waypoints.count(), 4);

    // The batch reader.
    std::vector<Waypoint> read;
    EXPECT_EQ(read_waypoint_file(app, folder.file("points.wpt"), read), 2);
    EXPECT_EQ(read_waypoint_file(app, folder.file("none.wpt"), read), -1);
    format_test::write_file(folder.file("empty.wpt"), "");
    // An empty file fails like a missing one, with "File is empty" under the caption "Reading
    // waypoint file".
    EXPECT_EQ(read_waypoint_file(app, folder.file("empty.wpt"), read), -1);
    EXPECT_EQ(ui.last_box_text(), "File is empty");
    EXPECT_EQ(ui.boxes.back().caption, "Reading waypoint file");
}

// UTM covers 80 S to 84 N; a UTM file with a polar waypoint could never be read
// back, so the save refuses it and names the waypoint. Other formats hold it.
TEST(WaypointFiles, SaveRefusesUtmForWaypointsBeyondItsRange) {
    TempFolder folder;
    FormatUi ui;
    App app(ui);
    app.view_mode = kViewWaypoints;
    app.waypoints.items = sample_waypoints();
    // 84.5 degrees north is beyond UTM, which makes the second selected row the one named in the
    // refusal.
    app.waypoints.items[1].latitude = degrees_to_semicircles(84.5);
    app.selected_rows = {0, 1};
    app.settings.set_number("WptExportExt", 2);  // UTM
    ui.file_answers.push_back(folder.file("polar"));
    // The refusal returns 0, and the box names the waypoint by its identifier.
    EXPECT_EQ(save_waypoint_file(app), 0);
    EXPECT_EQ(ui.last_box_text(),
              "Waypoint " + std::string(app.waypoints.items[1].id_text()) + " lies outside the UTM range (80 S to 84 N)");
    EXPECT_EQ(folder.entries(), 0U);

    app.settings.set_number("WptExportExt", 1);  // OziExplorer
    ui.file_answers.push_back(folder.file("polar"));
    // The same waypoint saves through OziExplorer, and its latitude comes back exactly.
    ASSERT_EQ(save_waypoint_file(app), 2) << ui.last_box_text();
    std::vector<Waypoint> read;
    ASSERT_EQ(read_waypoint_file(app, folder.file("polar.wpt"), read), 2);
    EXPECT_EQ(read[1].latitude, app.waypoints.items[1].latitude);

    // The edges of the range stay writable and come back; 84 N itself is out.
    EXPECT_EQ(first_unwritable_waypoint(2, std::vector<Waypoint>{waypoint("N", 84.0, 8.0, 0, "", 0, 0)}), 0);
    // 83.999999 N, exactly 80 S and 79.99 S must pass the check and also survive the UTM writer
    // and reader.
    for (const double lat : {83.999999, -80.0, -79.99}) {
        const std::vector<Waypoint> edge{[&] {
            Waypoint w = app.waypoints.items[0];
            w.latitude = degrees_to_semicircles(lat);
            return w;
        }()};
        EXPECT_EQ(first_unwritable_waypoint(2, edge), -1) << lat;
        std::vector<Waypoint> back;
        ASSERT_GT(read_waypoint_text(app, format_utm_waypoints(edge), false, back), 0) << lat << ui.last_box_text();
    }
}

}  // namespace
}  // namespace zk
