// The command server with real TCP clients on 127.0.0.1 and emulated
// instruments on pseudo-terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/dispatch_table.h"
#include "app/server/command_server.h"
#include "app/server/server_command.h"
#include "app/server/socket_errors.h"
#include "core/app/app.h"
#include "core/ui/scripted_ui.h"
#include "sim/emulator.h"
#include "sim/flymaster/flymaster_instrument.h"
#include "sim/flytec/flytec_instrument.h"
#include "sim/igc_fixes.h"
#include "tests/competition/tcp_client.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using test::TcpClient;

constexpr int kLongWaitMs = 60000;  // the machine is loaded: generous, never a measure of speed

// Reads the whole file through its stream buffer. A missing file gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each named shared flight becomes one emulated flight, kept in the order given, so "/track=2"
// picks the second name.
sim::FlytecConfig flights(const std::vector<std::string>& names, const char* product, const char* version) {
    sim::FlytecConfig config;
    config.product = product;
    config.version = version;
    for (const std::string& name : names) {
        config.flights.push_back(sim::make_flytec_flight(read_file(fs::path(ZK_SHARED_DIR) / "flights" / name)));
    }
    return config;
}

bool starts(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }
// Matches the final status line of a successful download, which reports the point count.
bool is_points_received(const std::string& m) {
    return starts(m, "$Zentrak Status ") && m.ends_with(" points received");
}

class CommandServerTest : public ::testing::Test {
protected:
    // PortMap turns "/com=1" and "/com=2" in a command into the emulator links dir/com1 and
    // dir/com2. Port "0" lets the system pick a free port, and port() reads back the one chosen.
    void SetUp() override {
        char templ[] = "/tmp/zk-server-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        app.jobs.table = &standard_dispatch_table();
        app.settings.set_text("PortMap", "COM1=" + (dir / "com1").string() + ";COM2=" + (dir / "com2").string());
        ServerOptions options;
        // The 5000 ms idle limit is what EleventhConnectionIsRefusedAndIdleSessionsTimeOut waits
        // out.
        options.idle_timeout_ms = 5000;
        server = std::make_unique<CommandServer>(app, options);
        std::string error;
        ASSERT_EQ(server->start("0", error), 0) << error;
        port = server->port();
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        // The server goes first so no session still holds a line, then the emulators, then the
        // folder with their links.
        server.reset();
        emulators.clear();
        fs::remove_all(dir);
    }

    // The returned reference points into the emulators vector and stays valid until that vector is
    // cleared.
    sim::FlytecInstrument& emulate(const std::string& link, sim::FlytecConfig config) {
        auto instrument = std::make_unique<sim::FlytecInstrument>(std::move(config));
        sim::FlytecInstrument& ref = *instrument;
        emulators.push_back(std::make_unique<sim::Emulator>(std::move(instrument), (dir / link).string()));
        EXPECT_EQ(emulators.back()->start(), 0) << emulators.back()->error();
        return ref;
    }

    // Waits (bounded) until no slot is in use.
    bool slots_drain(int timeout_ms = kLongWaitMs) {
        // Polls every 20 ms until the deadline. It returns false if a slot is still in use when
        // time runs out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            if (server->sessions_in_use() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    ScriptedUi ui;
    App app{ui};
    fs::path dir;
    std::unique_ptr<CommandServer> server;
    int port = 0;
    std::vector<std::unique_ptr<sim::Emulator>> emulators;
};

TEST(ServerCommand, ParsesParametersAndRefusesBadOnes) {
    ServerCommand command;
    std::string error;
    // Protocol and port come back in the command, e.g. "garmin" maps to protocol 0 and "/com=3" to
    // 3.
    ASSERT_EQ(parse_server_command("$Zentrak /gps=garmin /com=3", command, error), 0);
    EXPECT_EQ(command.protocol, 0);
    EXPECT_EQ(command.com, 3U);
    // Doubled spaces between parameters are allowed, and a quoted value has its spaces trimmed
    // before conversion.
    ASSERT_EQ(parse_server_command("$Zentrak  /com=\" 12 \"  /track=2 /abort=0", command, error), 0);
    EXPECT_EQ(command.com, 12U);
    EXPECT_EQ(command.track, 2U);
    // Empty quotes give port 0 instead of an error.
    ASSERT_EQ(parse_server_command("$Zentrak /com=\"\"", command, error), 0);
    EXPECT_EQ(command.com, 0U);
    EXPECT_EQ(server_gps_protocol("garminusb"), 8);
    // Protocol names are case sensitive: the upper-case form is not recognised.
    EXPECT_EQ(server_gps_protocol("FLYMASTER"), -1);
    EXPECT_EQ(socket_error_name(EADDRINUSE), "EADDRINUSE");
    EXPECT_EQ(socket_error_name(123456), "UNKNOWN");
}

TEST_F(CommandServerTest, CommandErrorsAreAnswered) {
    const std::pair<const char*, const char*> cases[] = {
        {"$Zentrak /gps=flymaster", "Missing/bad COM port"},
        {"$Zentrak /gps=FLYMASTER /com=1", "Unrecognized GPS type"},
        {"hello", "$Zentrak Error Bad command identifier"},
        {"$Zentrak gps=x", "Missing parameter start '/'"},
        {"$Zentrak /gps", "Missing parameter assignment character '='"},
        {"$Zentrak /gps=\"iqcompeo", "Missing '\"'"},
        {"$Zentrak /com=", "Missing parameter value"},
        {"$Zentrak /com=x", "Bad COM port value"},
        {"$Zentrak /foo=1", "Unrecognized parameter"},
        {"$Zentrak /abort=x", "Bad abort value"},
        {"$Zentrak /track=-1", "Bad track select"},
        {"$Zentrak /com=3", "Missing GPS protocol"},
        {"$Zentrak /gps=mtk /com=3", "GPS protocol not supported"},
        {"$Zentrak /gps=logit /com=3", "GPS protocol not supported"},
    };
    TcpClient client(port);
    ASSERT_TRUE(client.connected());
    for (const auto& [command, text] : cases) {
        SCOPED_TRACE(command);
        client.command(command);
        // Every refusal is the fixed line "Decode network command", a line feed, then the specific
        // message.
        EXPECT_EQ(client.next(kLongWaitMs), std::string("$Zentrak Error Decode network command\n") + text);
    }
    // A command of 100 bytes or more is dropped up to the next line feed.
    client.send_raw(std::string(150, 'a') + std::string(1, '\0') + "$Zentrak /foo=1" + std::string(1, '\0') + "\n");
    client.command("$Zentrak /abort=x");
    EXPECT_EQ(client.next(kLongWaitMs), "$Zentrak Error Decode network command\nBad abort value");
    // 99 bytes still make a command.
    client.command("$Zentrak /foo=" + std::string(99 - 14, '1'));
    EXPECT_EQ(client.next(kLongWaitMs), "$Zentrak Error Decode network command\nUnrecognized parameter");
    // None of these commands may change the application's own track.
    EXPECT_TRUE(app.track.empty());
}

TEST_F(CommandServerTest, TrackChoiceDownloadsTheChosenTrackAndFreesTheSlot) {
    sim::FlytecInstrument& instrument =
        emulate("com1", flights({"MurphyJ-2022-03-26.igc", "marcourt.igc"}, "COMPEO+", "2.30"));
    TcpClient client(port);
    client.command("$Zentrak /gps=iqcompeo /com=1");
    const std::vector<std::string> before =
        client.read_until([](const std::string& m) { return starts(m, "$Zentrak TrackList "); }, kLongWaitMs);
    ASSERT_FALSE(before.empty());
    const std::string& list = before.back();
    ASSERT_TRUE(starts(list, "$Zentrak TrackList ")) << list;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;  // two tracks
    bool product = false;
    for (const std::string& m : before) product = product || starts(m, "$Zentrak Product ");
    EXPECT_TRUE(product);

    // Chooses the second listed track on the still-open session.
    client.command("$Zentrak /track=2");
    const std::vector<std::string> after = client.read_until(is_points_received, kLongWaitMs);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(is_points_received(after.back())) << after.back();
    // The server closes the connection itself once the track is delivered.
    EXPECT_TRUE(client.closed_by_peer(kLongWaitMs));
    const std::vector<std::string> requests = instrument.requests();
    ASSERT_FALSE(requests.empty());
    // The chosen track 2 is expected to reach the instrument as "01" in its last request.
    EXPECT_NE(requests.back().find("01"), std::string::npos) << requests.back();
    EXPECT_TRUE(slots_drain());
    EXPECT_TRUE(app.track.empty());  // a session never touches the track log
    EXPECT_TRUE(app.track.raw_igc.empty());
}

TEST_F(CommandServerTest, FlymasterTrackChoiceGoesToTheClient) {
    sim::FlymasterConfig config;
    for (const char* name : {"MurphyJ-2022-03-26.igc", "marcourt.igc"}) {
        config.flights.push_back(sim::igc_fixes(read_file(fs::path(ZK_SHARED_DIR) / "flights" / name)));
    }
    // Taken before the config is moved into the instrument. The final status must report exactly
    // this many points.
    const std::size_t second_flight = config.flights[1].size();
    auto instrument = std::make_unique<sim::FlymasterInstrument>(std::move(config));
    emulators.push_back(std::make_unique<sim::Emulator>(std::move(instrument), (dir / "com1").string()));
    ASSERT_EQ(emulators.back()->start(), 0) << emulators.back()->error();

    TcpClient client(port);
    client.command("$Zentrak /gps=flymaster /com=1");
    const std::vector<std::string> before =
        client.read_until([](const std::string& m) { return starts(m, "$Zentrak TrackList "); }, kLongWaitMs);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(starts(before.back(), "$Zentrak TrackList ")) << before.back();
    EXPECT_EQ(std::count(before.back().begin(), before.back().end(), '\n'), 1) << before.back();

    client.command("$Zentrak /track=2");
    const std::vector<std::string> after = client.read_until(is_points_received, kLongWaitMs);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "$Zentrak Status " + std::to_string(second_flight) + " points received");
    EXPECT_TRUE(client.closed_by_peer(kLongWaitMs));
    EXPECT_TRUE(slots_drain());
    EXPECT_TRUE(app.track.empty());
}

TEST_F(CommandServerTest, AbortDuringTheChoiceEndsTheJob) {
    // Three ways of leaving the choice: an explicit abort, a different command, and track 0. Each
    // must end the job with no points delivered.
    for (const char* stop : {"$Zentrak /abort=1", "$Zentrak /com=2", "$Zentrak /track=0"}) {
        SCOPED_TRACE(stop);
        // A fresh emulator each round, cleared at the loop's end so the next round can create the
        // com1 link again.
        emulate("com1", flights({"MurphyJ-2022-03-26.igc", "marcourt.igc"}, "COMPEO+", "2.30"));
        TcpClient client(port);
        client.command("$Zentrak /gps=iqcompeo /com=1");
        const std::vector<std::string> got =
            client.read_until([](const std::string& m) { return starts(m, "$Zentrak TrackList "); }, kLongWaitMs);
        ASSERT_FALSE(got.empty());
        client.command(stop);
        // Reads until the connection ends, since no points-received line should ever arrive.
        const std::vector<std::string> rest = client.read_until(is_points_received, kLongWaitMs);
        EXPECT_TRUE(client.closed_by_peer(kLongWaitMs));
        for (const std::string& m : rest) EXPECT_FALSE(is_points_received(m)) << m;
        EXPECT_TRUE(slots_drain());
        emulators.clear();
    }
}

TEST_F(CommandServerTest, TwoSessionsDownloadAtOnceAndPortsAreExclusive) {
    sim::FlytecConfig slow = flights({"d3p.igc"}, "COMPEO", "2.19");
    slow.stall_before_line = 200;
    slow.stall_ms = 3000;
    emulate("com1", std::move(slow));
    emulate("com2", flights({"marcourt.igc"}, "COMPEO", "2.19"));
    TcpClient first(port);
    TcpClient second(port);
    TcpClient third(port);
    first.command("$Zentrak /gps=iqcompeo /com=1");
    // Waiting for "Receiving track log" makes sure the first session owns com1 before the
    // conflicting request is sent.
    first.read_until([](const std::string& m) { return starts(m, "$Zentrak Status Receiving track log"); },
                     kLongWaitMs);
    third.command("$Zentrak /gps=iqcompeo /com=1");
    EXPECT_EQ(third.next(kLongWaitMs), "$Zentrak Error Decode network command\nCOM port is used by another session");
    second.command("$Zentrak /gps=iqcompeo /com=2");
    const std::vector<std::string> a = first.read_until(is_points_received, kLongWaitMs);
    const std::vector<std::string> b = second.read_until(is_points_received, kLongWaitMs);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_TRUE(is_points_received(a.back())) << a.back();
    EXPECT_TRUE(is_points_received(b.back())) << b.back();
    // The two flights differ in point count, so equal lines would mean one session's result
    // reached both clients.
    EXPECT_NE(a.back(), b.back());
    third.close();
    EXPECT_TRUE(slots_drain());
}

TEST_F(CommandServerTest, EleventhConnectionIsRefusedAndIdleSessionsTimeOut) {
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < kServerSlots; ++i) {
        clients.push_back(std::make_unique<TcpClient>(port));
        // Waiting for the answer makes sure each session is registered before the next client
        // connects.
        clients.back()->command("$Zentrak /foo=1");  // answered: the session is registered
        ASSERT_FALSE(clients.back()->next(kLongWaitMs).empty());
    }
    TcpClient eleventh(port);
    // This refusal uses "\r\n" between its lines, unlike the "\n" of command errors.
    EXPECT_EQ(eleventh.next(kLongWaitMs), "$Zentrak Error New connection\r\nConnection not accepted");
    EXPECT_TRUE(eleventh.closed_by_peer(kLongWaitMs));
    EXPECT_EQ(server->sessions_in_use(), kServerSlots);

    // A half command never completes: the idle time-out closes every session.
    clients[0]->send_raw("$Zentrak /gps=iq");
    for (auto& client : clients) EXPECT_TRUE(client->closed_by_peer(kLongWaitMs));
    EXPECT_TRUE(slots_drain());
    // A freed slot must take a new session normally.
    TcpClient later(port);
    later.command("$Zentrak /foo=1");
    EXPECT_EQ(later.next(kLongWaitMs), "$Zentrak Error Decode network command\nUnrecognized parameter");
}

TEST_F(CommandServerTest, ThousandHostileConnectionsLeakNoSlot) {
    // A fixed seed makes the byte sequences repeat from run to run.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 400);
    for (int i = 0; i < 1000; ++i) {
        TcpClient client(port);
        ASSERT_TRUE(client.connected()) << i;
        std::string bytes;
        // The four kinds cycle with i, so each kind is sent 250 times.
        switch (i % 4) {
        case 0:  // random bytes, zero bytes included
            for (int n = length(random); n > 0; --n) bytes.push_back(static_cast<char>(byte(random)));
            break;
        case 1:  // over-long command without a line feed
            bytes = "$Zentrak /gps=iqcompeo /com=" + std::string(300, '7');
            bytes.push_back('\0');
            break;
        case 2:  // half a command
            bytes = "$Zentrak /gps=iqcom";
            break;
        default:  // a complete bad command
            bytes = "$Zentrak /gps=x";
            bytes.push_back('\0');
            break;
        }
        client.send_raw(bytes);
    }
    // Connections still waiting in the listen queue are accepted and closed
    // after the count first reads zero: wait until it stays zero.
    for (int settled = 0; settled < 3;) {
        ASSERT_TRUE(slots_drain());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        settled = server->sessions_in_use() == 0 ? settled + 1 : 0;
    }

    // After all the junk, a real download must still get a slot and finish.
    emulate("com1", flights({"marcourt.igc"}, "COMPEO", "2.19"));
    TcpClient client(port);
    client.command("$Zentrak /gps=iqcompeo /com=1");
    const std::vector<std::string> got = client.read_until(is_points_received, kLongWaitMs);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(is_points_received(got.back())) << got.back();
    EXPECT_TRUE(slots_drain());
}

TEST(CommandServerStart, PortChecksAndBindFailures) {
    ScriptedUi ui;
    App app(ui);
    CommandServer server(app);
    std::string error;
    const std::pair<const char*, const char*> cases[] = {
        {"", "Missing port input"}, {"12a", "Bad port input"}, {"-1", "Bad port input"}, {"65536", "Port out of range"},
        {"99999999999", "Port out of range"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(server.start(text, error), -1);
        EXPECT_EQ(error, message);
    }
    ASSERT_EQ(server.start("0", error), 0) << error;
    // A started server refuses a second start.
    EXPECT_EQ(server.start("0", error), -1);
    EXPECT_EQ(error, "Server already started");
    CommandServer other(app);
    // A second server on the first one's port fails at bind and reports the errno name.
    EXPECT_EQ(other.start(std::to_string(server.port()), error), -1);
    EXPECT_EQ(error, "bind() returned EADDRINUSE");
}

}  // namespace
}  // namespace zk
