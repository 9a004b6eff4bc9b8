// A competition day without a user: a pilot list of 150 pilots from an FS
// database, and emulated instruments that carry the pilots' ID waypoints,
// downloaded one after the other with COMP_LOG. Each track must land under
// the name of the right pilot; the logbook files must verify.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/program.h"
#include "core/geodesy/units.h"
#include "core/model/ids.h"
#include "sim/emulator.h"
#include "sim/flytec/flytec_instrument.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Reads a file whole, or returns empty if it cannot be opened.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "DDMM.mmm" / "DDDMM.mmm" of a semicircle coordinate (positive).
std::string ddmm(int32_t semicircles, bool longitude) {
    // 2^31 semicircles span 180 degrees.
    const double degrees = semicircles * (180.0 / 2147483648.0);
    int whole = static_cast<int>(degrees);
    double minutes = (degrees - whole) * 60.0;
    // Minutes that round to 60.000 at three decimals carry into the degrees. For example
    // 46.99999999 degrees gives 59.9999994 minutes, which rounds to 60000, so the text becomes
    // "4700.000" and never "4660.000".
    if (std::lround(minutes * 1000.0) >= 60000) {
        ++whole;
        minutes = 0.0;
    }
    char text[32];
    // Latitude gets two degree digits and longitude three. Minutes are zero-padded to six
    // characters, e.g. "07.500".
    std::snprintf(text, sizeof text, longitude ? "%03d%06.3f" : "%02d%06.3f", whole, minutes);
    return text;
}

sim::FlytecWaypointRecord id_waypoint(const char* name, int32_t id) {
    // The ID is carried by the waypoint's position, so the text fields only label it, e.g. "COMPID
    // 12".
    const SemicirclePosition p = id_to_position(id);
    sim::FlytecWaypointRecord w;
    w.latitude = ddmm(p.latitude, false);
    w.longitude = ddmm(p.longitude, true);
    w.identifier = name;
    w.name = std::string(name) + " " + std::to_string(id);
    return w;
}

// Goes first on every instrument, so the ID waypoints must be found among ordinary ones.
sim::FlytecWaypointRecord plain_waypoint() {
    sim::FlytecWaypointRecord w;
    w.latitude = "4612.345";
    w.longitude = "00712.345";
    w.identifier = "TAKEOF";
    w.name = "TAKE OFF";
    w.altitude = 1650;
    return w;
}

// Collects the lines relayed to a NOTIFY socket. A thread drains the socket
// while the program runs: its queue holds only a few datagrams and the
// program drops what does not fit.
class RelayListener {
public:
    explicit RelayListener(std::string path) : path_(std::move(path)) {
        // A datagram socket bound at the given path, for the program's /NOTIFY to send to.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // The 50 ms poll limit lets the loop see stop_ within a short time once the
                // destructor sets it.
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
                // Each datagram starts with a 4-byte header that is dropped. Shorter datagrams are
                // ignored.
                if (n < 4) continue;
                const std::lock_guard lock(mutex_);
                lines_.emplace_back(buffer + 4, static_cast<std::size_t>(n - 4));
            }
        });
    }
    ~RelayListener() {
        // Stops and joins the reader before closing the socket it reads, then removes the socket
        // file.
        stop_ = true;
        reader_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    // The lines received since the last call.
    std::vector<std::string> lines() {
        // Waits 200 ms first so datagrams sent just before the call are drained too. The exchange
        // empties the list, so each run sees only its own lines.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the reader catch up
        const std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::thread reader_;
};

int run_program(const std::vector<std::string>& args) {
    // "zentrak" fills argv[0]. The strings live in storage for the whole call, since argv only
    // points into them.
    std::vector<std::string> storage = {"zentrak"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // argv ends with a null pointer, as main's arguments do.
    argv.push_back(nullptr);
    return program_main(static_cast<int>(storage.size()), argv.data(), nullptr);
}

struct Instrument {
    const char* flight;
    // A negative ID means the instrument gets no waypoint for it.
    int32_t comp_id;  // -1: no COMPID waypoint
    int32_t civl_id;  // -1: no CIVLID waypoint
    const char* expected_name;
    const char* expected_ids;  // ".<civl>.<comp>"
};

class CompetitionDayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/zk-comp-day-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "config");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        std::string db = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Fs version=\"3.5\">\r\n"
                         "<FsCompetition id=\"9\" name=\"Day\">\r\n<FsParticipants>\r\n";
        // 150 participants with participant ID i and CIVL ID 20000 + i. So comp ID 12 or CIVL ID
        // 20012 both name "Pilot 012".
        for (int i = 1; i <= 150; ++i) {
            char line[200];
            if (i % 3 == 0) {  // the CIVL ID as a child element
                std::snprintf(line, sizeof line,
                              "<FsParticipant id=\"%d\" name=\"Pilot %03d\"><FsCivlPilot id=\"%d\"/></FsParticipant>\r\n",
                              i, i, 20000 + i);
            } else {
                std::snprintf(line, sizeof line, "<FsParticipant id=\"%d\" name=\"Pilot %03d\" CIVLID=\"%d\"/>\r\n", i,
                              i, 20000 + i);
            }
            db += line;
        }
        db += "</FsParticipants>\r\n<FsTasks/>\r\n</FsCompetition>\r\n</Fs>\r\n";
        std::ofstream(dir / "pilots.fsdb", std::ios::binary) << db;
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir);
    }

    // The set of file names now in the output folder, compared before and after each run.
    std::set<std::string> outputs() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "out")) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir;
};

TEST_F(CompetitionDayTest, TenInstrumentsInARowLandUnderTheRightPilots) {
    // The last two rows check the placeholder names when the instrument has no IDs or only IDs the
    // list lacks.
    const Instrument instruments[] = {
        {"marcourt.igc", 12, 20012, "Pilot 012", ".20012.12"},
        {"d3p.igc", 45, -1, "Pilot 045", ".20045.45"},        // the competition ID alone names the pilot
        {"flat-xcontest-8.01.igc", -1, 20099, "Pilot 099", ".20099.99"},  // the CIVL ID alone
        {"MurphyJ-2022-03-26.igc", 150, 20150, "Pilot 150", ".20150.150"},
        {"discontinuity.igc", 1, 20001, "Pilot 001", ".20001.1"},
        {"marcourt.igc", 77, 20077, "Pilot 077", ".20077.77"},
        {"d3p.igc", 3, 20003, "Pilot 003", ".20003.3"},
        {"flat-xcontest-8.01.igc", 120, 20120, "Pilot 120", ".20120.120"},
        {"MurphyJ-2022-03-26.igc", -1, -1, "[pilot name]", ".[CIVLID].[COMPID]"},   // no IDs in the instrument
        {"marcourt.igc", 999, 99999, "[pilot name]", ".99999.999"},  // IDs the list does not know
    };
    RelayListener relay((dir / "relay.sock").string());
    int index = 0;
    for (const Instrument& instrument : instruments) {
        SCOPED_TRACE(instrument.expected_name + std::string(instrument.expected_ids));
        sim::FlytecConfig config;
        config.product = "COMPEO";
        config.version = "2.19";
        config.flights.push_back(
            sim::make_flytec_flight(read_file(fs::path(ZK_SHARED_DIR) / "flights" / instrument.flight)));
        config.waypoints.push_back(plain_waypoint());
        if (instrument.comp_id >= 0) config.waypoints.push_back(id_waypoint("COMPID", instrument.comp_id));
        if (instrument.civl_id >= 0) config.waypoints.push_back(id_waypoint("CIVLID", instrument.civl_id));
        // Each instrument gets its own emulator on the same link path, closed when the iteration
        // ends.
        sim::Emulator emulator(std::make_unique<sim::FlytecInstrument>(config), (dir / "link").string());
        ASSERT_EQ(emulator.start(), 0) << emulator.error();

        // Odd rows ask for IGC output and even rows for KML.
        const bool igc = index % 2 == 1;
        const std::set<std::string> before = outputs();
        const int code = run_program({"/GPS=IQCOMPEO", "/COM=" + emulator.link_path(),
                                      igc ? "/COMP_LOG=IGC" : "/COMP_LOG=KML", "/COMP_FS=" + (dir / "pilots.fsdb").string(),
                                      "/COMP_DIR=" + (dir / "out").string(), "/NOTIFY=" + relay.path(), "/NOSPLIT", "/EXIT",
                                      "/WIN=0"});
        EXPECT_EQ(code, 0);
        std::vector<std::string> added;
        for (const std::string& name : outputs()) {
            if (!before.contains(name)) added.push_back(name);
        }
        // An IGC run adds two files, one of them the KML the relay reports. A KML run adds one.
        ASSERT_EQ(added.size(), igc ? 2U : 1U);
        for (const std::string& name : added) {
            EXPECT_TRUE(name.starts_with(std::string(instrument.expected_name) + ".")) << name;
            // Only the last extension is stripped, so the ID suffix can be checked on the stem.
            const std::string stem = name.substr(0, name.rfind('.'));
            EXPECT_TRUE(stem.ends_with(instrument.expected_ids)) << name;
        }
        // Holds only this run's relayed lines, since lines() empties the list.
        const std::vector<std::string> lines = relay.lines();
        bool completed = false;
        bool written = false;
        for (const std::string& line : lines) {
            completed = completed || line == "Transfer completed";
            written = written || (line.starts_with("File \"") && line.ends_with(".kml\" written"));
        }
        EXPECT_TRUE(completed);
        EXPECT_TRUE(written);
        ++index;
    }

    // Every logbook file verifies (CHKKML ends with 1 for a verified hash).
    int kml_files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        if (entry.path().extension() != ".kml") continue;
        ++kml_files;
        EXPECT_EQ(run_program({"/CHKKML=" + entry.path().string(), "/WIN=0"}), 1) << entry.path();
    }
    // One KML per run, ten runs in all.
    EXPECT_EQ(kml_files, 10);
}

TEST_F(CompetitionDayTest, WithoutAListTheCommandLineNamesThePilot) {
    sim::FlytecConfig config;
    config.product = "COMPEO";
    config.version = "2.19";
    config.flights.push_back(sim::make_flytec_flight(read_file(fs::path(ZK_SHARED_DIR) / "flights" / "marcourt.igc")));
    // The instrument carries COMPID 5. The file name must show the command line's 33 instead.
    config.waypoints.push_back(id_waypoint("COMPID", 5));
    sim::Emulator emulator(std::make_unique<sim::FlytecInstrument>(config), (dir / "link").string());
    ASSERT_EQ(emulator.start(), 0) << emulator.error();
    EXPECT_EQ(run_program({"/GPS=IQCOMPEO", "/COM=" + emulator.link_path(), "/COMP_LOG=KML", "/PILOT=Jo Doe",
                           "/COMPID=33", "/CIVLID=4444", "/COMP_DIR=" + (dir / "out").string(), "/EXIT", "/WIN=0"}),
              0);
    const std::set<std::string> names = outputs();
    ASSERT_EQ(names.size(), 1U);
    EXPECT_TRUE(names.begin()->starts_with("Jo Doe.")) << *names.begin();
    // The IDs appear as CIVL then competition ID, right before the extension.
    EXPECT_TRUE(names.begin()->ends_with(".4444.33.kml")) << *names.begin();

    // A window that ends before the flight leaves nothing to save: exit code 1.
    EXPECT_EQ(run_program({"/GPS=IQCOMPEO", "/COM=" + emulator.link_path(), "/COMP_LOG=KML",
                           "/COMP_DIR=" + (dir / "out").string(), "/FILTER=20000101000000",
                           "/FILTEREND=20000102000000", "/EXIT", "/WIN=0"}),
              1);
    // Still only the file from the first run.
    EXPECT_EQ(outputs().size(), 1U);
}

}  // namespace
}  // namespace zk
