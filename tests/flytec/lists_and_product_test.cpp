// Flytec product-data failures, the flight list for a batch caller and the
// all-tracks logbook, end to end through the emulated instrument.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/flytec/flytec_instrument.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Covers three Flytec cases: failures while reading product data, the flight list relayed to a
// batch caller over a Unix datagram socket, and the all-tracks download written as one KML
// logbook. start puts a FlytecInstrument behind an Emulator link in a temporary directory and
// points PortName at it. run dispatches one job, waits for it and returns the worker's result
// after posted UI work has run. listen_as_batch_caller must be called before run, so that the job
// finds app.batch pointing at the bound socket; relayed then drains what arrived there.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string flight(const char* name) { return read_file(fs::path(ZK_SHARED_DIR) / "flights" / name); }

// Counts overlapping occurrences too, since each search restarts one character after the previous
// hit. For example, "aaa" holds "aa" twice.
std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class FlytecListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.jobs.table = &standard_dispatch_table();
        char templ[] = "/tmp/zk-flytec-lists-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        emulator.reset();
        // The socket is closed only if listen_as_batch_caller opened it.
        if (socket_fd >= 0) ::close(socket_fd);
        fs::remove_all(dir);
    }

    void start(sim::FlytecConfig config) {
        // No emulator options are passed here, unlike the abort test's baud setting.
        emulator = std::make_unique<sim::Emulator>(std::make_unique<sim::FlytecInstrument>(std::move(config)),
                                                   (dir / "link").string());
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
        app.settings.set_text("PortName", emulator->link_path());
    }

    int run(int access, int protocol, void (*complete)(DeviceJob&)) {
        int result = -99;
        app.jobs.transfer_busy = 1;
        EXPECT_EQ(dispatch_job(app, access, protocol, 0,
                               [&result, complete](DeviceJob& job) {
                                   result = job.result;
                                   complete(job);
                               }),
                  0);
        EXPECT_TRUE(wait_for_job_end(app, 180000));
        ui.run_posted();
        return result;
    }

    // A batch record whose relay reaches a datagram socket of this test.
    void listen_as_batch_caller() {
        socket_fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(socket_fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir / "notify").string();
        // The copy stops one byte short of sun_path, so the zeroed address keeps a terminating
        // byte. Paths that are too long are cut.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        BatchRecord record;
        // notify_class carries the socket path and notify_found marks it present, so the job's
        // relays reach this socket.
        record.notify_class = path;
        record.notify_found = true;
        app.batch = record;
    }

    std::vector<std::string> relayed() {
        std::vector<std::string> texts;
        char buffer[8192];
        for (;;) {
            // With MSG_DONTWAIT, recv returns -1 once the queue is empty. That ends the loop in
            // the same way as any datagram shorter than 4 bytes.
            const ssize_t n = ::recv(socket_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 4) break;
            // The first 4 bytes of each datagram are skipped, and the rest is kept as text.
            texts.emplace_back(buffer + 4, static_cast<std::size_t>(n) - 4);
        }
        return texts;
    }

    fs::path dir;
    ScriptedUi ui;
    App app{ui};
    std::unique_ptr<sim::Emulator> emulator;
    int socket_fd = -1;
};

TEST_F(FlytecListsTest, ProductDataFailures) {
    struct Case {
        const char* what;
        bool silent;
        const char* pilot;
        const char* message;
    };
    const Case cases[] = {
        {"no answer", true, "Pilot", "No valid response from GPS | Get GPS product data"},
        {"blank pilot", false, "", "Bad/missing user name | Reading product data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchRecord record;
        record.timeout = 2;  // one round of 2000 ms
        app.batch = record;
        sim::FlytecConfig config;
        // A silent instrument never answers, while the other case answers with a blank pilot name.
        config.silent = c.silent;
        config.pilot = c.pilot;
        start(std::move(config));
        // A waypoint read begins by reading product data, which is where both cases fail.
        EXPECT_LT(run(kAccessReadWaypoints, kProtocolFlytec, &complete_waypoint_download), 0);
        // The lock is held to the end of the iteration while the boxes are read and cleared.
        std::lock_guard lock(ui.mutex());
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes.back().text + " | " + ui.boxes.back().caption, c.message);
        ui.boxes.clear();
    }
}

TEST_F(FlytecListsTest, FlightListGoesToTheBatchCaller) {
    sim::FlytecConfig config;
    config.flights.push_back(sim::make_flytec_flight(flight("MurphyJ-2022-03-26.igc")));
    config.flights.push_back(sim::make_flytec_flight(flight("marcourt.igc")));
    start(std::move(config));
    listen_as_batch_caller();
    ASSERT_EQ(run(kAccessReadFlightList, kProtocolFlytec, &complete_flight_list), 0);
    const std::vector<std::string> texts = relayed();
    ASSERT_FALSE(texts.empty());
    // The list holds one line per flight, in the instrument's order, giving the date, start time
    // and duration.
    EXPECT_EQ(texts.front(), "Flightlist:\n2022.03.26,11:26:33,1:51:40\n2021.03.06,10:34:11,0:03:40\n");
    // The flight list is produced without showing the track list dialog.
    EXPECT_TRUE(ui.track_list_requests.empty());
}

TEST_F(FlytecListsTest, EmptyTrackListEndsTheDownloadWithoutAMessage) {
    start(sim::FlytecConfig{});
    // With no flights, the track download fails with only a status line and no message box.
    EXPECT_LT(run(kAccessReadTrackLog, kProtocolFlytec, &complete_track_download), 0);
    EXPECT_EQ(ui.last_status(), "0 tracks in track list found");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.track_list_requests.empty());
}

TEST_F(FlytecListsTest, FlightListNeedsATrackList) {
    // COMPEO on 2.19 is the combination read without a track list, so the flight list job fails.
    sim::FlytecConfig config;
    config.product = "COMPEO";
    config.version = "2.19";
    config.flights.push_back(sim::make_flytec_flight(flight("marcourt.igc")));
    start(std::move(config));
    EXPECT_LT(run(kAccessReadFlightList, kProtocolFlytec, &complete_flight_list), 0);
}

TEST_F(FlytecListsTest, AllTracksBecomeOneLogbookDocument) {
    sim::FlytecConfig config;
    config.flights.push_back(sim::make_flytec_flight(flight("MurphyJ-2022-03-26.igc")));
    config.flights.push_back(sim::make_flytec_flight(flight("marcourt.igc")));
    start(std::move(config));
    TrackListAnswer all;
    // The All button selects every flight, and the queued file answer supplies the target name, to
    // which ".kml" is added.
    all.button = TrackListButton::All;
    ui.track_list_answers.push_back(all);
    const fs::path target = dir / "logbook";
    ui.file_answers.push_back(target.string());
    ASSERT_EQ(run(kAccessReadTrackLog, kProtocolFlytecAllTracks, &complete_track_download), 0);

    const std::string kml = read_file(dir / "logbook.kml");
    // The header lines end in CRLF.
    EXPECT_EQ(kml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document>\r\n<open>1</open>\r\n", 0), 0U);
    // The 13 characters are "</Document>" followed by CRLF.
    EXPECT_EQ(kml.substr(kml.size() - 13), "</Document>\r\n");
    // There is one Trip name for each of the two flights.
    EXPECT_EQ(count_of(kml, "<name>Trip</name>"), 2U);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().text, "File written");
    // The logbook goes only to the file, and app.track stays empty.
    EXPECT_TRUE(app.track.points.empty());
}

}  // namespace
}  // namespace zk
