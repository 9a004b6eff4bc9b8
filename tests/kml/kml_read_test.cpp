// Reading tracks back: exact positions, the hash check, the track choice and
// every refusal of a malformed file.
#include <gtest/gtest.h>

#include <cmath>

#include "core/app/app.h"
#include "core/settings/settings.h"
#include "formats/common/text_buffer.h"
#include "formats/igc/igc_parse.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_folder.h"
#include "formats/kml/kml_hash.h"
#include "formats/kml/kml_read.h"
#include "kml_test_support.h"

namespace zk {
namespace {

using kml_test::KmlUi;

// Options passed straight to the folder writer; the defaults give a signed, UTC folder with
// pressure altitude.
struct Facts {
    bool sign = true;
    bool utc = true;
    bool pressure = true;
    int64_t downloaded = 991825200;  // 2021-06-05 11:00:00
};

// One folder of points, as the logbook writer makes it.
std::string folder_of(std::vector<TrackPoint> points, const Facts& facts, std::string_view description = "Flight",
                      int32_t civl = 77) {
    // Writes one folder with the key from default Settings, which is the key an App with untouched
    // settings verifies against. Pilot IDs are always marked present, with ID 77 unless another is
    // given.
    KmlFolderInput in;
    in.points = points;
    in.sign = facts.sign;
    in.utc = facts.utc;
    in.pressure_altitude = facts.pressure;
    in.download_time = facts.downloaded;
    in.ids_present = true;
    in.civl_id = civl;
    TextBuffer out;
    EXPECT_EQ(kml_track_folder(out, in, description, std::string_view("Test GPS"), kml_key_constant(Settings{})), 0);
    return std::string(out.view());
}

// Places the folders, in order, between the logbook header and trailer constants.
std::string logbook(const std::vector<std::string>& folders) {
    std::string text(kLogbookHeader);
    for (const std::string& f : folders) text += f;
    return text + std::string(kLogbookTrailer);
}

std::vector<TrackPoint> real_flight() {
    IgcParseResult parsed;
    // igc_parse must report a positive count for the shared real flight.
    EXPECT_GT(igc_parse(kml_test::read_file(kml_test::shared_flight("d3p.igc")), parsed), 0);
    return parsed.points;
}

class KmlRead : public ::testing::Test {
protected:
    KmlUi ui;
    App app{ui};

    // Discards read_kml_track's count; callers check the returned points instead.
    KmlTrackRead read(const std::string& text, bool quiet = true) {
        KmlTrackRead out;
        read_kml_track(app, text, quiet, out);
        return out;
    }
};

TEST_F(KmlRead, SignedRealFlightComesBackExactly) {
    const std::vector<TrackPoint> original = real_flight();
    const std::string text = logbook({folder_of(original, Facts{})});
    const KmlTrackRead back = read(text, false);
    // A single-folder file prompts for nothing and shows no box, even in a non-quiet read.
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(back.points.size(), original.size());
    EXPECT_EQ(back.signature, kKmlSignatureVerified);
    EXPECT_TRUE(back.utc);
    EXPECT_TRUE(back.pressure_altitude);
    // Half a unit of the sixth decimal of a degree, in semicircles.
    const double tolerance = 0.5e-6 / 180.0 * 2147483648.0 + 1.0;
    // The tolerance works out to 0.5e-6 / 180 × 2147483648 ≈ 5.97 semicircles, plus 1 for
    // rounding, so about 6.97.
    for (std::size_t i = 0; i < original.size(); ++i) {
        const TrackPoint& a = original[i];
        const TrackPoint& b = back.points[i];
        ASSERT_EQ(b.time, a.time) << i;
        // Only the first point carries the segment-start flag.
        ASSERT_EQ(b.flags, i == 0 ? kSegmentStart : 0) << i;
        ASSERT_EQ(b.pressure_altitude, a.pressure_altitude) << i;
        // Pressure altitude comes back exact, while GPS altitude is rounded to a multiple of 10:
        // 1234 becomes (1234 + 5) / 10 × 10 = 1230, and 1235 becomes 1240.
        ASSERT_EQ(b.gps_altitude, (a.gps_altitude + 5) / 10 * 10) << i;
        ASSERT_LE(std::abs(double(b.latitude) - a.latitude), tolerance) << i;
        ASSERT_LE(std::abs(double(b.longitude) - a.longitude), tolerance) << i;
    }
    // What was read writes the same track again, hash included.
    EXPECT_EQ(folder_of(back.points, Facts{}), folder_of(original, Facts{}));
}

// Which edits of a signed file break the signature.
TEST_F(KmlRead, TamperedFilesAreNotVerified) {
    const std::string text = logbook({folder_of(kml_test::small_flight(40), Facts{})});
    // Replaces the first match found at or after the "<name>Trip</name>" marker. If there is no
    // match, the EXPECT fails and the text is returned unchanged.
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string copy = text;
        const std::size_t at = copy.find(from, copy.find("<name>Trip</name>"));
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) copy.replace(at, from.size(), to);
        return copy;
    };
    const std::string track_coordinates = "<altitudeMode>absolute</altitudeMode>\r\n        <coordinates>\r\n";
    // The first coordinate is the text between the track's coordinates opener and the first space.
    const std::string first_coordinate = kml_test::between(text, track_coordinates, " ");
    std::string digit_changed = first_coordinate;
    // Raises the fourth character by one, or turns a 9 into an 8, so the value changes but the
    // length stays the same.
    digit_changed[3] = digit_changed[3] == '9' ? '8' : static_cast<char>(digit_changed[3] + 1);
    struct Case {
        const char* what;
        std::string file;
        bool verified;
    };
    // Edits to the coordinates, instrument, download time, first time or pressure altitude, or
    // removing the hash, defeat verification. The pilot ID, the description and the whitespace
    // between seconds are not covered.
    const Case cases[] = {
        {"unchanged", text, true},
        {"coordinate digit", edited(track_coordinates + first_coordinate, track_coordinates + digit_changed), false},
        {"instrument", edited("instrument=\"Test GPS\"", "instrument=\"Test GPT\""), false},
        {"download time", edited("downloaded=\"2021-06-05T11:00:00Z\"", "downloaded=\"2021-06-05T11:00:01Z\""),
         false},
        {"first time", edited("time_of_first_point=\"2021-06-05T10:00:00Z\"",
                              "time_of_first_point=\"2021-06-05T10:00:01Z\""),
         false},
        {"pressure altitude", edited("<PressureAltitude>\r\n1480 ", "<PressureAltitude>\r\n1481 "), false},
        {"pilot ID", edited("civl_pilot_id=\"77\"", "civl_pilot_id=\"78\""), true},
        {"description", edited("CDATA[Flight", "CDATA[Another flight"), true},
        {"line breaks of the seconds", edited("<SecondsFromTimeOfFirstPoint>\r\n0 5 10 ",
                                              "<SecondsFromTimeOfFirstPoint>\r\n0\r\n  5\t10 "),
         true},
        {"hash removed", edited("\r\n                hash=\"", " x=\""), false},
    };
    for (const Case& c : cases) {
        const KmlTrackRead back = read(c.file);
        // Every variant still reads all 40 points; only the signature result differs.
        ASSERT_EQ(back.points.size(), 40U) << c.what;
        EXPECT_EQ(back.signature == kKmlSignatureVerified, c.verified) << c.what;
        // A time named UTC counts only for a verified track.
        EXPECT_EQ(back.utc, c.verified) << c.what;
    }
}

TEST_F(KmlRead, UnsignedAndLocalTracks) {
    Facts unsigned_facts;
    unsigned_facts.sign = false;
    // Written as UTC but unsigned, the track reads back with utc false.
    KmlTrackRead back = read(logbook({folder_of(kml_test::small_flight(10), unsigned_facts)}));
    EXPECT_EQ(back.points.size(), 10U);
    EXPECT_EQ(back.signature, 0);
    EXPECT_FALSE(back.utc);

    Facts local;
    local.utc = false;
    local.pressure = false;
    // A signed local-time folder without pressure data verifies, but has utc false and every
    // pressure altitude reads as 0.
    back = read(logbook({folder_of(kml_test::small_flight(10), local)}));
    EXPECT_EQ(back.signature, kKmlSignatureVerified);
    EXPECT_FALSE(back.utc);
    EXPECT_FALSE(back.pressure_altitude);
    EXPECT_EQ(back.points[9].pressure_altitude, 0);
}

// The key is a setting: a file signed with another key does not verify.
TEST_F(KmlRead, KeyComesFromTheSettings) {
    const std::string text = logbook({folder_of(kml_test::small_flight(10), Facts{})});
    EXPECT_EQ(read(text).signature, kKmlSignatureVerified);
    // Any other key text makes the same file fail to verify.
    app.settings.set_text("KmlHashKey", "ZDLQN<EXDF=K5A7P:");
    EXPECT_EQ(read(text).signature, 0);
}

TEST_F(KmlRead, ThreeFoldersOfferThreeTracks) {
    std::vector<std::string> folders;
    // The three folders hold 10, 11 and 12 points, starting one hour apart.
    for (int i = 0; i < 3; ++i) {
        std::vector<TrackPoint> points = kml_test::small_flight(10 + i);
        for (TrackPoint& p : points) p.time += static_cast<uint32_t>(3600 * i);
        folders.push_back(folder_of(points, Facts{}));
    }
    const std::string text = logbook(folders);
    // Answer 1 picks the second track, so 11 points. Each prompt row shows a track's first time.
    ui.select_track_answers = {1};
    const KmlTrackRead back = read(text, false);
    ASSERT_EQ(ui.select_track_requests.size(), 1U);
    EXPECT_EQ(ui.select_track_requests[0], (std::vector<std::string>{"2021-06-05   10:00:00", "2021-06-05   11:00:00",
                                                                     "2021-06-05   12:00:00"}));
    EXPECT_EQ(back.points.size(), 11U);

    // Cancel reads nothing and says nothing; quiet takes the first track.
    EXPECT_EQ(read(text, false).points.size(), 0U);
    EXPECT_TRUE(ui.boxes.empty());
    // The quiet read takes the first track without prompting, which is why the request count stays
    // at 2.
    EXPECT_EQ(read(text, true).points.size(), 10U);
    EXPECT_EQ(ui.select_track_requests.size(), 2U);
}

TEST_F(KmlRead, FiftyOneFoldersAreCutToFifty) {
    // Of 51 identical folders only 50 are offered; answer 49 picks the last offered one, and a box
    // reports the limit.
    std::vector<std::string> folders(51, folder_of(kml_test::small_flight(5), Facts{}));
    ui.select_track_answers = {49};
    const KmlTrackRead back = read(logbook(folders), false);
    ASSERT_EQ(ui.select_track_requests.size(), 1U);
    EXPECT_EQ(ui.select_track_requests[0].size(), 50U);
    EXPECT_EQ(back.points.size(), 5U);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes[0].text, "Number of tracks limited to 50");
}

TEST_F(KmlRead, TrackRowsForBadTimes) {
    std::string text = logbook({folder_of(kml_test::small_flight(5), Facts{}), folder_of(kml_test::small_flight(6), Facts{}),
                                folder_of(kml_test::small_flight(7), Facts{})});
    // Corrupts the first folder's start time text, so its row reads "Bad track time".
    text.replace(text.find("time_of_first_point=\"2021"), 24, "time_of_first_point=\"bad");
    const std::size_t second = text.find("time_of_first_point=", text.find("time_of_first_point=") + 1);
    // Renames the second folder's 20-character attribute name, so its row reads "Missing track
    // time".
    text.replace(second, 20, "start_of_this_points=");
    // An answer of -2 is treated as a failed dialog and reported with a box.
    ui.select_track_answers = {-2};
    read(text, false);
    ASSERT_EQ(ui.select_track_requests.size(), 1U);
    EXPECT_EQ(ui.select_track_requests[0][0], "Bad track time");
    EXPECT_EQ(ui.select_track_requests[0][1], "Missing track time");
    EXPECT_EQ(ui.last_box_text(), "Dialog box error");
}

// Every refusal, with its message.
TEST_F(KmlRead, MalformedFiles) {
    const std::string good = logbook({folder_of(kml_test::small_flight(6), Facts{})});
    const auto edit = [&good](const std::string& from, const std::string& to) {
        std::string copy = good;
        copy.replace(copy.find(from), from.size(), to);
        return copy;
    };
    // A minimal hand-written track; track() puts the seconds at @S and the coordinates at @C. Its
    // first time has no Z suffix.
    const std::string wrapped = "<Document><Folder><Placemark><Metadata type=\"track\"><FsInfo time_of_first_point="
                                "\"2021-06-05T10:00:00\"><SecondsFromTimeOfFirstPoint>@S</SecondsFromTimeOfFirstPoint>"
                                "</FsInfo></Metadata><LineString><coordinates>@C</coordinates></LineString>"
                                "</Placemark></Folder></Document>";
    const auto track = [&wrapped](const std::string& seconds, const std::string& coordinates) {
        std::string t = wrapped;
        t.replace(t.find("@S"), 2, seconds);
        t.replace(t.find("@C"), 2, coordinates);
        return t;
    };
    std::string deep;
    // Twenty nested tags, e0 to e19; the twentieth, <e19>, goes past the nesting limit.
    for (int i = 0; i < 20; ++i) deep += "<e" + std::to_string(i) + ">";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // A long tag name is cut to 20 characters plus "..." in the mismatch message. A type of "
    // track " still counts as a track. Latitude 90 is refused. The number of positions must equal
    // the number of time offsets, so 2 offsets with 1 or 3 positions is refused.
    const Case cases[] = {
        {"empty", "", "No tags found"},
        {"text only", "just text", "No tags found"},
        {"unknown mark", "xx<Document/>", "Unknown BOM before opening tag"},
        {"nesting", deep, "Nesting limit exceeded at tag <e19>"},
        {"data before tag", "<a>x<b/></a>", "Data found before tag <b>"},
        {"root close", "<a/></a>", "Terminating tag <a> encountered at root level"},
        {"mismatch", "<abcdefghijklmnopqrstuvwxyz></b>",
         "Tag <abcdefghijklmnopqrst...> is terminated by <b>"},
        {"open tag", "<a><b", "End-of-file encountered within a tag"},
        {"open element", "<a><b></b>", "Nesting level not zero at end-of-file"},
        {"after last tag", "<a></a>tail", "Data found after last tag"},
        {"no track", "<Document><Folder><Placemark/></Folder></Document>", "No track log found"},
        {"two tracks in a placemark",
         "<Folder><Placemark><Metadata type=\"track\"/><Metadata type=\" track \"/></Placemark></Folder>",
         "Multiple tracks in one <Placemark> element"},
        {"two tracks in a folder",
         "<Folder><Placemark><Metadata type=\"track\"/></Placemark><Placemark><Metadata type=\"track\"/>"
         "</Placemark></Folder>",
         "Multiple tracks in one <Folder> element"},
        {"no FsInfo", "<Folder><Placemark><Metadata type=\"track\"/></Placemark></Folder>",
         "No track log information found"},
        {"no seconds", track("  ", "1,2,3"), "No track log time offsets found"},
        {"no coordinates", track("0 5", "\r\n"), "No track log positions found"},
        {"bad seconds", track("0 5x", "1,2 1,2"), "Bad <SecondsFromTimeOfFirstPoint> data"},
        {"bad coordinate", track("0 5", "1,2 1;2"), "Bad <coordinates> data"},
        {"latitude out of range", track("0 5", "1,2 1,90"), "Bad <coordinates> data"},
        {"short coordinates", track("0 5", "1,2"), "Bad number of positions in <coordinates>"},
        {"long coordinates", track("0 5", "1,2 1,2 3,4"), "Bad number of positions in <coordinates>"},
        {"bad first time", edit("time_of_first_point=\"2021-06-05T10:00:00Z\"", "time_of_first_point=\"today\""),
         "Bad time_of_first_point"},
        {"bad pressure", edit("<PressureAltitude>\r\n1480", "<PressureAltitude>\r\n1.5"),
         "Bad <PressureAltitude> data"},
        {"short pressure", edit(" 1495\r\n", "\r\n"), "Bad number of positions in <PressureAltitude>"},
    };
    // Every case must return 0 with no points and exactly one box under the parsing caption.
    for (const Case& c : cases) {
        ui.boxes.clear();
        KmlTrackRead back;
        EXPECT_EQ(read_kml_track(app, c.text, false, back), 0) << c.what;
        EXPECT_TRUE(back.points.empty()) << c.what;
        ASSERT_EQ(ui.boxes.size(), 1U) << c.what;
        EXPECT_EQ(ui.boxes[0].text, c.message) << c.what;
        EXPECT_EQ(ui.boxes[0].caption, "Parsing track log file") << c.what;
        // Quiet reads fail the same way without a word.
        ui.boxes.clear();
        EXPECT_EQ(read_kml_track(app, c.text, true, back), 0) << c.what;
        EXPECT_TRUE(ui.boxes.empty()) << c.what;
    }
}

TEST_F(KmlRead, ForeignTrackWithoutFirstTime) {
    // A foreign file: byte order mark, kml root, a comment, and no time_of_first_point. The
    // offsets are therefore taken as raw times, and -2 wraps as uint32_t. An altitude of 99.5
    // reads as 1000, while a missing altitude and -0.7 both read as 0.
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<kml><Document><!-- c --><Folder><Placemark>"
        "<Metadata type=\"track\"><FsInfo instrument=\"x\"><SecondsFromTimeOfFirstPoint>0 -2 7"
        "</SecondsFromTimeOfFirstPoint></FsInfo></Metadata><LineString><coordinates>"
        "-8.5,47.25,99.5 +8.5,-47.25 0,0,-0.7</coordinates></LineString></Placemark></Folder></Document></kml>";
    const KmlTrackRead back = read(text, false);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(back.points.size(), 3U);
    EXPECT_EQ(back.points[0].time, 0U);
    EXPECT_EQ(back.points[1].time, static_cast<uint32_t>(-2));
    EXPECT_EQ(back.points[2].time, 7U);
    EXPECT_EQ(back.points[0].gps_altitude, 1000);
    EXPECT_EQ(back.points[1].gps_altitude, 0);
    EXPECT_EQ(back.points[2].gps_altitude, 0);
    // Worked value: -47.25 / 180 × 2147483648 = -563714457.6, which rounds to -563714458.
    EXPECT_EQ(back.points[1].latitude, -563714458);  // -47.25 degrees
    EXPECT_EQ(back.signature, 0);
}

}  // namespace
}  // namespace zk
