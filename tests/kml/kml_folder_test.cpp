// The logbook folder, byte for byte, and the rules of its track placemark.
#include <gtest/gtest.h>

#include "core/geodesy/text.h"
#include "core/geodesy/units.h"
#include "core/settings/settings.h"
#include "formats/common/text_buffer.h"
#include "formats/kml/kml_folder.h"
#include "formats/kml/kml_hash.h"
#include "kml_test_support.h"

namespace zk {
namespace {

using kml_test::between;
using kml_test::sha1_upper_hex;

constexpr uint32_t kStart = 991821600;  // 2021-06-05 10:00:00

// Built from default Settings, so every test in this file hashes with the same key text.
std::string key_constant() { return kml_key_constant(Settings{}); }

// One segment of five points at offsets 0, 10, 25, 40 and 60 s from kStart. GNSS altitudes appear
// in the coordinates divided by ten (15004 becomes 1500, -37 becomes -3). Pressure altitudes are
// written unchanged, including -12.
std::vector<TrackPoint> five_points() {
    const int32_t lat[] = {570425344, 571486265, 573608107, 576790870, 579973633};
    const int32_t lon[] = {100663296, 103811355, 105910061, 106959414, 112206179};
    const uint32_t offset[] = {0, 10, 25, 40, 60};
    const int32_t gps[] = {15004, 15105, 15200, 15306, -37};
    const int32_t pressure[] = {1490, 1501, 1512, -12, 1530};
    std::vector<TrackPoint> points;
    for (int i = 0; i < 5; ++i) {
        TrackPoint p;
        p.flags = i == 0 ? kSegmentStart : 0;
        p.time = kStart + offset[i];
        p.latitude = lat[i];
        p.longitude = lon[i];
        p.gps_altitude = gps[i];
        p.pressure_altitude = pressure[i];
        points.push_back(p);
    }
    return points;
}

// Fills every statistic and distance result with chosen values so each line of the expected folder
// can be traced. Examples: best mean speed 35.6 shows as 36 km/h, top speed 41.49 as 41 km/h,
// climb 1.234 as 1.23 m/s, total distance 2346 m as 2.35 km, and download time kStart + 3600 as
// 11:00:00Z.
KmlFolderInput five_point_input(std::vector<TrackPoint>& points) {
    KmlFolderInput in;
    in.points = points;
    in.start_time = kStart;
    in.finish_time = kStart + 60;
    in.duration = 60;
    in.min_altitude = -3;
    in.max_altitude = 1531;
    in.best_mean_speed = 35.6;
    in.top_speed = 41.49;
    in.lowest_climb = -0.5;
    in.highest_climb = 1.234;
    in.total_distance = 2346.0;
    DistanceResults& d = in.distances;
    // Each result holds point indices, leg lengths in metres and their sum. The lengths appear in
    // kilometres with two decimals, so 2345.6 becomes 2.35 and 11602.6 becomes 11.60. Unused
    // trailing indices are dropped, so the four-point entry {0, 1, 3, 4, 0} gives track_idx "0 1 3
    // 4" and one-based positions 1, 2, 4 and 5.
    d.five_points = {{0, 1, 2, 3, 4}, {1234.0, 2345.6, 3456.0, 4567.0}, 11602.6};
    d.four_points = {{0, 1, 3, 4, 0}, {1500.0, 2500.0, 3500.0, 0.0}, 7500.0};
    d.three_points = {{0, 2, 4, 0, 0}, {5000.0, 6000.0, 0.0, 0.0}, 11000.0};
    d.two_points = {{0, 4, 0, 0, 0}, {7777.0, 0.0, 0.0, 0.0}, 7777.0};
    // The turnpoints 1, 2 and 3 form the closed first LineString, while start 0 and finish 4 form
    // the second. The listed distances are 1.00, 2.00, 3.00 and a 0.10 gap from the 100 m value,
    // with the sum 5.90; gap_m 800 appears in the heading.
    d.flat_triangle = {0, {1, 2, 3}, 4, {1000.0, 2000.0, 3000.0}, 100.0, 5900.0};
    in.gap_m = 800;
    in.download_time = kStart + 3600;
    in.sign = true;
    in.ids_present = true;
    in.civl_id = 1234;
    in.comp_id = 56;
    in.utc = true;
    in.pressure_altitude = true;
    return in;
}

// Turns each LF into CR LF, because the writer ends its lines with CR LF while the raw literal
// holds only LF.
std::string crlf(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Writes the folder into a fresh buffer, expects success and returns the text; by default the
// description is empty and no instrument is given.
std::string folder_text(KmlFolderInput& in, std::string_view description = {},
                        std::optional<std::string_view> instrument = std::nullopt) {
    TextBuffer out;
    EXPECT_EQ(kml_track_folder(out, in, description, instrument, key_constant()), 0);
    return std::string(out.view());
}

// The placeholders @LATn, @LONn and @HASH are filled in at run time from the formatting and
// hashing functions. In the description, < and > are escaped but & is left inside the CDATA block.
// The out-and-return and FAI triangle entries appear only as comments, and the open distance uses
// its own line colour.
const char* const kExpectedFolder = R"(  <Folder>
    <Metadata src="Zentrak" v="4.77" type="trip"/>
    <open>1</open>
    <name>Trip</name>
    <description><![CDATA[Test &lt;flight&gt; & more
<pre>
Flight statistics
Date                 2021-06-05
Start/finish         10:00:00 - 10:01:00
Duration             0 : 01 : 00
Max./min. height     1531 / -3 m
Max. mean/top speed  36 km/h / 41 km/h
Max/min climb rate   1.23 / -0.50 m/s over 60s
Total distance       2.35 km
</pre>]]>
    </description>

    <Placemark>
      <Metadata src="Zentrak" v="4.77" type="distance_5_point">
        <FsInfo track_idx="0 1 2 3 4" />
      </Metadata>
      <name>Distance over 5 points</name>
      <description>
        <![CDATA[
<pre>
Greatest distance using 5 points

Pos.      Time      Latitude         Longitude         Distance
 A     1  10:00:00  @LAT0  @LON0
 B     2  10:00:10  @LAT1  @LON1  1.23
 C     3  10:00:25  @LAT2  @LON2  2.35
 D     4  10:00:40  @LAT3  @LON3  3.46
 E     5  10:01:00  @LAT4  @LON4  4.57
                                                  Sum  11.60
</pre>]]>
      </description>
      <LineString>
        <tessellate>1</tessellate>
        <coordinates>
          8.437500,47.812500,1500
          8.701367,47.901425,1511
          8.877279,48.079276,1520
          8.965235,48.346052,1531
          9.405013,48.612828,-3
        </coordinates>
      </LineString>
      <Style>
        <LineStyle>
          <color>FFFF0000</color>
        </LineStyle>
      </Style>
    </Placemark>

    <Placemark>
      <Metadata src="Zentrak" v="4.77" type="distance_4_point">
        <FsInfo track_idx="0 1 3 4" />
      </Metadata>
      <name>Distance over 4 points</name>
      <description>
        <![CDATA[
<pre>
Greatest distance using 4 points

Pos.      Time      Latitude         Longitude         Distance
 A     1  10:00:00  @LAT0  @LON0
 B     2  10:00:10  @LAT1  @LON1  1.50
 C     4  10:00:40  @LAT3  @LON3  2.50
 D     5  10:01:00  @LAT4  @LON4  3.50
                                                  Sum  7.50
</pre>]]>
      </description>
      <LineString>
        <tessellate>1</tessellate>
        <coordinates>
          8.437500,47.812500,1500
          8.701367,47.901425,1511
          8.965235,48.346052,1531
          9.405013,48.612828,-3
        </coordinates>
      </LineString>
      <Style>
        <LineStyle>
          <color>FFFF0000</color>
        </LineStyle>
      </Style>
    </Placemark>

    <Placemark>
      <Metadata src="Zentrak" v="4.77" type="distance_3_point">
        <FsInfo track_idx="0 2 4" />
      </Metadata>
      <name>Distance over 3 points</name>
      <description>
        <![CDATA[
<pre>
Greatest distance using 3 points

Pos.      Time      Latitude         Longitude         Distance
 A     1  10:00:00  @LAT0  @LON0
 B     3  10:00:25  @LAT2  @LON2  5.00
 C     5  10:01:00  @LAT4  @LON4  6.00
                                                  Sum  11.00
</pre>]]>
      </description>
      <LineString>
        <tessellate>1</tessellate>
        <coordinates>
          8.437500,47.812500,1500
          8.877279,48.079276,1520
          9.405013,48.612828,-3
        </coordinates>
      </LineString>
      <Style>
        <LineStyle>
          <color>FFFF0000</color>
        </LineStyle>
      </Style>
    </Placemark>

    <Placemark>
      <Metadata src="Zentrak" v="4.77" type="distance_open">
        <FsInfo track_idx="0 4" />
      </Metadata>
      <name>Open distance</name>
      <description>
        <![CDATA[
<pre>
Greatest distance between any 2 points

Pos.      Time      Latitude         Longitude         Distance
 A     1  10:00:00  @LAT0  @LON0
 B     5  10:01:00  @LAT4  @LON4  7.78
</pre>]]>
      </description>
      <LineString>
        <tessellate>1</tessellate>
        <coordinates>
          8.437500,47.812500,1500
          9.405013,48.612828,-3
        </coordinates>
      </LineString>
      <Style>
        <LineStyle>
          <color>FF0000FF</color>
        </LineStyle>
      </Style>
    </Placemark>

    <!--Out-and-return not computed-->

    <Placemark>
      <Metadata src="Zentrak" v="4.77" type="distance_flat_triangle">
        <FsInfo track_idx="0 1 2 3 4" />
      </Metadata>
      <name>Flat triangle</name>
      <description>
        <![CDATA[
<pre>
Flat triangle (max allowable gap 800)

Pos.      Time      Latitude         Longitude         Distance
 A     1  10:00:00  @LAT0  @LON0
 B     2  10:00:10  @LAT1  @LON1  1.00
 C     3  10:00:25  @LAT2  @LON2  2.00
 D     4  10:00:40  @LAT3  @LON3  3.00
 E     5  10:01:00  @LAT4  @LON4  0.10
                                                  Sum  5.90
</pre>]]>
      </description>
      <MultiGeometry>
        <LineString>
          <tessellate>1</tessellate>
          <coordinates>
            8.701367,47.901425,1511
            8.877279,48.079276,1520
            8.965235,48.346052,1531
            8.701367,47.901425,1511
          </coordinates>
        </LineString>
        <LineString>
          <tessellate>1</tessellate>
          <coordinates>
            8.437500,47.812500,1500
            9.405013,48.612828,-3
          </coordinates>
        </LineString>
      </MultiGeometry>
      <Style>
        <LineStyle>
          <color>FFFF0000</color>
        </LineStyle>
      </Style>
    </Placemark>

    <!--FAI triangle not computed-->

    <Placemark>
      <Metadata src="Zentrak" v="4.77" type="track">
        <FsInfo time_of_first_point="2021-06-05T10:00:00Z"
                civl_pilot_id="1234" comp_pilot_id="56"
                instrument="Flytec 6030 v3"
                downloaded="2021-06-05T11:00:00Z"
                hash="@HASH">
          <SecondsFromTimeOfFirstPoint>
0 10 25 40 60
          </SecondsFromTimeOfFirstPoint>
          <PressureAltitude>
1490 1501 1512 -12 1530
          </PressureAltitude>
        </FsInfo>
      </Metadata>
      <name>Tracklog</name>
      <LineString>
        <altitudeMode>absolute</altitudeMode>
        <coordinates>
8.437500,47.812500,1500 8.701367,47.901425,1511 8.877279,48.079276,1520 8.965235,48.346052,1531 9.405013,48.612828,-3
        </coordinates>
      </LineString>
    </Placemark>
  </Folder>
)";

TEST(KmlFolder, ByteExactFolder) {
    std::vector<TrackPoint> points = five_points();
    KmlFolderInput in = five_point_input(points);
    // The instrument text's double space and tab come out as single spaces, both in the attribute
    // and in the hashed text.
    const std::string text = folder_text(in, "Test <flight> & more", "Flytec  6030\t v3");

    std::string expected = crlf(kExpectedFolder);
    for (int i = 0; i < 5; ++i) {
        const TrackPoint& p = points[static_cast<std::size_t>(i)];
        replace_all(expected, "@LAT" + std::to_string(i),
                    format_dms_text(semicircles_to_centiseconds(p.latitude), CoordAxis::Latitude));
        replace_all(expected, "@LON" + std::to_string(i),
                    format_dms_text(semicircles_to_centiseconds(p.longitude), CoordAxis::Longitude));
    }
    // The key text, then the hashed texts in file order, without the line breaks.
    const std::string hashed = std::string("ZENTRAK_LOGVANE_K") + "2021-06-05T10:00:00Z" + "Flytec 6030 v3" +
                               "2021-06-05T11:00:00Z" + "0 10 25 40 60" + "1490 1501 1512 -12 1530" +
                               "8.437500,47.812500,1500 8.701367,47.901425,1511 8.877279,48.079276,1520 "
                               "8.965235,48.346052,1531 9.405013,48.612828,-3";
    // The hash is the upper-case hex SHA-1 of the key text followed by each hashed field.
    replace_all(expected, "@HASH", sha1_upper_hex(hashed));
    EXPECT_EQ(text, expected);
}

// Pilot IDs: written only when present and at least one is known; never hashed.
TEST(KmlFolder, PilotIdLines) {
    struct Case {
        bool present;
        int32_t civl, comp;
        const char* expected;  // the text between the first time and the instrument
    };
    // Each present id gets its own continuation line with a 16-space indent; -1 leaves that id
    // out, and ids_present false leaves both out.
    const Case cases[] = {
        {true, 1234, 56, "\"\r\n                civl_pilot_id=\"1234\" comp_pilot_id=\"56\"\r\n"},
        {true, 1234, -1, "\"\r\n                civl_pilot_id=\"1234\"\r\n"},
        {true, -1, 56, "\"\r\n                comp_pilot_id=\"56\"\r\n"},
        {true, -1, -1, "\"\r\n"},
        {false, 1234, 56, "\"\r\n"},
    };
    std::string first_hash;
    for (const Case& c : cases) {
        std::vector<TrackPoint> points = five_points();
        KmlFolderInput in = five_point_input(points);
        in.ids_present = c.present;
        in.civl_id = c.civl;
        in.comp_id = c.comp;
        const std::string text = folder_text(in);
        EXPECT_EQ(between(text, "time_of_first_point=\"2021-06-05T10:00:00Z", "                instrument="),
                  c.expected);
        const std::string hash = between(text, "hash=\"", "\"");
        // The first case's hash becomes the reference, and every later case must match it whatever
        // the ids are.
        if (first_hash.empty()) first_hash = hash;
        EXPECT_EQ(hash, first_hash);
    }
}

TEST(KmlFolder, TwentySixSecondsMakeTwoLines) {
    // With 26 points five seconds apart, the first line holds 25 values, each followed by a space,
    // and the 26th value, 125, goes on its own line.
    std::vector<TrackPoint> points = kml_test::small_flight(26);
    KmlFolderInput in;
    in.points = points;
    const std::string seconds = between(folder_text(in), "<SecondsFromTimeOfFirstPoint>\r\n", "          </");
    std::string expected;
    for (int i = 0; i < 25; ++i) expected += std::to_string(5 * i) + " ";
    expected += "\r\n125\r\n";
    EXPECT_EQ(seconds, expected);
}

TEST(KmlFolder, AltitudeModeFollowsAnyGnssAltitude) {
    std::vector<TrackPoint> points = kml_test::small_flight(8);
    // When every GNSS altitude is zero the track is clamped to the ground; setting one point to 1
    // switches it to absolute.
    for (TrackPoint& p : points) p.gps_altitude = 0;
    KmlFolderInput in;
    in.points = points;
    EXPECT_NE(folder_text(in).find("<altitudeMode>clampedToGround</altitudeMode>"), std::string::npos);
    points[5].gps_altitude = 1;
    EXPECT_NE(folder_text(in).find("<altitudeMode>absolute</altitudeMode>"), std::string::npos);
}

TEST(KmlFolder, ImpossibleTimeRewritesAllTimes) {
    // Whether point 3 holds 0, 0x7FFFFFFF or 0xFFFFFFFF, the real times are dropped. The first
    // time becomes 1989-12-31T00:00:00, without the Z despite utc being true, and the seconds
    // restart at 0 in five-second steps. Because points[5].time then reads 25, the rewrite lands
    // in this local vector.
    for (const uint32_t bad : {0U, 0x7FFFFFFFU, 0xFFFFFFFFU}) {
        std::vector<TrackPoint> points = kml_test::small_flight(6);
        points[3].time = bad;
        KmlFolderInput in;
        in.points = points;
        in.utc = true;
        const std::string text = folder_text(in);
        EXPECT_NE(text.find("time_of_first_point=\"1989-12-31T00:00:00\""), std::string::npos) << bad;
        EXPECT_NE(text.find("<SecondsFromTimeOfFirstPoint>\r\n0 5 10 15 20 25\r\n"), std::string::npos) << bad;
        EXPECT_EQ(points[5].time, 25U);
    }
}

TEST(KmlFolder, AbsentAndEmptyInstrument) {
    std::vector<TrackPoint> points = kml_test::small_flight(6);
    KmlFolderInput in;
    in.points = points;
    EXPECT_NE(folder_text(in).find("instrument=\"unknown\""), std::string::npos);
    // A missing instrument is written as "unknown", but one made only of blanks leaves the
    // attribute out entirely.
    EXPECT_EQ(folder_text(in, {}, std::string_view("  ")).find("instrument="), std::string::npos);
    // Characters that would break the attribute are escaped.
    EXPECT_NE(folder_text(in, {}, std::string_view("A&B \"1\"")).find("instrument=\"A&amp;B &quot;1&quot;\""),
              std::string::npos);
}

TEST(KmlFolder, Failures) {
    std::vector<TrackPoint> points = kml_test::small_flight(6);
    KmlFolderInput in;
    in.points = points;
    TextBuffer out;
    // Both descriptions are malformed UTF-8 and are rejected before anything else is checked.
    EXPECT_EQ(kml_track_folder(out, in, "caf\xC3", std::nullopt, key_constant()), kFolderBadDescription);
    EXPECT_EQ(kml_track_folder(out, in, "\xE9t\xE9", std::nullopt, key_constant()), kFolderBadDescription);
    TextBuffer small(1000, 4000);
    // The buffer cannot hold the whole folder even with the well-formed description. The failure
    // is reported as kFolderNoMemory, the buffer is marked failed and its length is 0, so no
    // partial folder remains.
    EXPECT_EQ(kml_track_folder(small, in, "caf\xC3\xA9", std::nullopt, key_constant()), kFolderNoMemory);
    EXPECT_TRUE(small.failed());
    EXPECT_EQ(small.length(), 0U);
}

TEST(KmlFolder, BufferDoublesFromItsFirstCapacity) {
    // Nine characters in a buffer whose first capacity is 10 already bring it to 20, one doubling.
    // appendf then formats into the same buffer, giving 13 characters.
    TextBuffer buffer(10);
    EXPECT_EQ(buffer.append("123456789"), 0);
    EXPECT_EQ(buffer.capacity(), 20U);
    EXPECT_EQ(buffer.appendf("%d-%s", 42, "x"), 0);
    EXPECT_EQ(buffer.view(), "12345678942-x");
}

}  // namespace
}  // namespace zk
