// The emulated receiver checked by an independent client: gpsbabel downloads
// its track and waypoints and uploads waypoints to it over the pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/geodesy/units.h"
#include "sim/emulator.h"
#include "sim/garmin/garmin_instrument.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Seconds from the Unix epoch to the receiver's time base. The track test adds it to each receiver
// time so the result can be compared with the Unix time read back from gpsbabel's GPX.
constexpr long long kUnixOfTimeBase = 631065600;  // 1989-12-31 00:00:00 UTC

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so a missing
// output shows up as zero parsed points.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Asks the shell with command -v and treats only exit status 0 as present, so SetUp can skip the
// whole fixture instead of failing it.
bool have_gpsbabel() { return std::system("command -v gpsbabel > /dev/null 2>&1") == 0; }

// The value of attribute name inside the tag that starts at from.
double attribute(const std::string& text, std::size_t from, const std::string& name) {
    // atof reads up to the first character that cannot be part of a number, here the closing
    // quote; e.g. lat="46.5" gives 46.5.
    const std::size_t at = text.find(name + "=\"", from);
    return std::atof(text.c_str() + at + name.size() + 2);
}

// Accepts an opening tag only if it starts at or before `to`, the end of the current point, so a
// point lacking that child yields an empty string instead of a later point's value.
std::string element(const std::string& text, std::size_t from, std::size_t to, const std::string& name) {
    const std::size_t at = text.find("<" + name + ">", from);
    if (at == std::string::npos || at > to) return {};
    // Skips the angle brackets around the name; for "ele" the text starts five characters after
    // the match.
    const std::size_t start = at + name.size() + 2;
    return text.substr(start, text.find("</" + name + ">", start) - start);
}

// Reads the leading date and time as UTC through timegm, so the local time zone plays no part; any
// fraction or zone suffix after the seconds is left unparsed. Returns -1 when the prefix does not
// match.
long long unix_time(const std::string& iso) {
    std::tm tm{};
    if (::strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &tm) == nullptr) return -1;
    return static_cast<long long>(::timegm(&tm));
}

// One trkpt or wpt: coordinates as numbers, child elements as raw text, empty when absent.
struct GpxPoint {
    double lat = 0, lon = 0;
    std::string ele, time, name;
};

// Finds each "<tag " opening (the space keeps longer tag names with the same prefix out), pairs it
// with the next closing tag and resumes there, so points come out in file order.
std::vector<GpxPoint> gpx_points(const std::string& text, const std::string& tag) {
    std::vector<GpxPoint> points;
    std::size_t at = 0;
    while ((at = text.find("<" + tag + " ", at)) != std::string::npos) {
        const std::size_t end = text.find("</" + tag + ">", at);
        GpxPoint p;
        p.lat = attribute(text, at, "lat");
        p.lon = attribute(text, at, "lon");
        p.ele = element(text, at, end, "ele");
        p.time = element(text, at, end, "time");
        p.name = element(text, at, end, "name");
        points.push_back(p);
        at = end;
    }
    return points;
}

// 2^31 semicircles make 180 degrees; e.g. 1073741824 gives 90.0.
double degrees(int32_t semicircles) { return semicircles * (180.0 / 2147483648.0); }

class GpsbabelPeerTest : public ::testing::Test {
protected:
    // A skip leaves dir empty, so TearDown removes nothing. mkdtemp fills in the XXXXXX in place,
    // giving each test its own directory for the link, log and GPX files.
    void SetUp() override {
        if (!have_gpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
        char templ[] = "/tmp/zk-garmin-peer-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
    }
    // The emulator goes first because its link lives inside the directory being removed.
    void TearDown() override {
        emulator.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }
    // Keeps a raw pointer before ownership moves into the emulator, so tests can read the
    // instrument's state after gpsbabel exits. It is valid only while emulator holds the
    // instrument.
    void start(sim::GarminConfig config) {
        auto made = std::make_unique<sim::GarminInstrument>(std::move(config));
        instrument = made.get();
        emulator = std::make_unique<sim::Emulator>(std::move(made), (dir / "link").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }
    // Both output streams go to babel.log so a failing assertion can print it. The return is the
    // exit code, including the one timeout gives after 300 seconds, or -1 when a signal ended the
    // shell.
    int gpsbabel(const std::string& args) {
        const std::string command = "timeout 300 gpsbabel " + args + " > '" + (dir / "babel.log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    sim::GarminInstrument* instrument = nullptr;
    std::unique_ptr<sim::Emulator> emulator;
};

TEST_F(GpsbabelPeerTest, DownloadsTheTrackPointForPoint) {
    const std::vector<TrackPoint> flight =
        sim::track_from_igc(read_file(fs::path(ZK_SHARED_DIR) / "flights" / "tri.igc"));
    ASSERT_FALSE(flight.empty());
    // Each protocol gets a fresh emulator on the same link path; the reset at the end of the loop
    // body closes the old link before the next start.
    for (const uint16_t protocol : {300, 301, 302}) {
        SCOPED_TRACE(protocol);
        sim::GarminConfig config;
        config.track_protocol = protocol;
        config.track = flight;
        start(config);
        const fs::path out = dir / "track.gpx";
        ASSERT_EQ(gpsbabel("-t -i garmin -f '" + emulator->link_path() + "' -o gpx -F '" + out.string() + "'"), 0)
            << read_file(dir / "babel.log");
        const std::vector<GpxPoint> got = gpx_points(read_file(out), "trkpt");
        // Points are compared by position, so gpsbabel must deliver the whole track in order with
        // nothing merged or dropped.
        ASSERT_EQ(got.size(), flight.size());
        for (std::size_t i = 0; i < flight.size(); ++i) {
            ASSERT_NEAR(got[i].lat, degrees(flight[i].latitude), 1e-8) << i;
            ASSERT_NEAR(got[i].lon, degrees(flight[i].longitude), 1e-8) << i;
            // The receiver counts from its own base and the GPX holds UTC text, so the base offset
            // bridges the two.
            ASSERT_EQ(unix_time(got[i].time), flight[i].time + kUnixOfTimeBase) << i;
            // Protocol 300 carries no altitude. gps_altitude is in tenths of a metre, e.g. 12345
            // is 1234.5 m.
            if (protocol != 300) {
                ASSERT_NEAR(std::atof(got[i].ele.c_str()), flight[i].gps_altitude / 10.0, 0.001) << i;
            }
        }
        emulator.reset();
    }
}

// Converts degrees to semicircles through radians; the altitude is stored as given.
Waypoint waypoint(const char* id, double lat, double lon, int altitude, const char* comment) {
    Waypoint w;
    w.set_id(id);
    w.set_comment(comment);
    w.latitude = radians_to_semicircles(lat * kDegreesToRadians);
    w.longitude = radians_to_semicircles(lon * kDegreesToRadians);
    w.altitude = altitude;
    return w;
}

TEST_F(GpsbabelPeerTest, DownloadsAndUploadsWaypoints) {
    // The points cover both hemispheres and both signs of longitude, plus a zero altitude.
    const std::vector<Waypoint> held = {waypoint("LAUNCH", 46.5, 7.25, 1850, "TAKE OFF"),
                                        waypoint("LZ1", -33.9, -70.1, 420, "FIELD"),
                                        waypoint("TP3", 10.5, 100.25, 0, "TURN")};
    for (const uint16_t type : {100, 103, 108, 109}) {
        SCOPED_TRACE(type);
        sim::GarminConfig config;
        config.waypoint_type = type;
        config.waypoints = held;
        start(config);
        const fs::path out = dir / "wpt.gpx";
        ASSERT_EQ(gpsbabel("-w -i garmin -f '" + emulator->link_path() + "' -o gpx -F '" + out.string() + "'"), 0)
            << read_file(dir / "babel.log");
        const std::string text = read_file(out);
        const std::vector<GpxPoint> got = gpx_points(text, "wpt");
        // The GPX text is printed on a count mismatch to show what gpsbabel wrote.
        ASSERT_EQ(got.size(), held.size()) << text;
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(got[i].name, held[i].id_text());
            EXPECT_NEAR(got[i].lat, degrees(held[i].latitude), 1e-8);
            EXPECT_NEAR(got[i].lon, degrees(held[i].longitude), 1e-8);
        }

        // And back: gpsbabel sends the file it just wrote.
        ASSERT_EQ(gpsbabel("-w -i gpx -f '" + out.string() + "' -o garmin -F '" + emulator->link_path() + "'"), 0)
            << read_file(dir / "babel.log");
        // The upload goes back through GPX decimal degrees, so stored positions can differ from
        // the originals by rounding; the tolerance of 2 semicircles allows for that.
        const std::vector<sim::GarminStoredWaypoint> stored = instrument->stored_waypoints();
        ASSERT_EQ(stored.size(), held.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(stored[i].ident, held[i].id_text());
            EXPECT_NEAR(stored[i].latitude, held[i].latitude, 2);
            EXPECT_NEAR(stored[i].longitude, held[i].longitude, 2);
        }
        emulator.reset();
    }
}

}  // namespace
}  // namespace zk
