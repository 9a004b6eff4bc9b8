// Connecting, writing, reading with deadlines and aborting, against emulated
// instruments on pseudo-terminals.
#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/serial/serial_port.h"
#include "core/serial/serial_reader.h"
#include "core/ui/scripted_ui.h"
#include "sim/echo_instrument.h"
#include "sim/emulator.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Says nothing unless told to.
class SilentInstrument : public sim::Instrument {
public:
    // Ignores all input, so the program reads only what the test pushes with emulator->send.
    void on_bytes(sim::Emulator&, std::span<const uint8_t>) override {}
};

// Each test gets a new temporary directory, and the emulator puts its terminal link there under
// the name gps. The job talks to that link and reports through app, so ui records its boxes and
// statuses.
class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/zk-serial-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        link = (dir / "gps").string();
        job.app = &app;
        job.port_name = link;
    }
    // The program's end is closed before the emulator goes, and the directory holding the link is
    // removed last.
    void TearDown() override {
        job.port.close();
        emulator.reset();
        fs::remove_all(dir);
    }

    // A failed start prints emulator->error(). Being a fatal assertion inside a helper, it ends
    // only this function, not the test.
    void start_emulator(std::unique_ptr<sim::Instrument> instrument, sim::EmulatorOptions options = {}) {
        emulator = std::make_unique<sim::Emulator>(std::move(instrument), link, options);
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }

    // Views the characters as bytes without copying, so the view is valid only while s's data
    // lives.
    static std::span<const uint8_t> bytes(std::string_view s) {
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }

    // Raises the abort flag from another thread after the given delay.
    std::thread abort_after(std::chrono::milliseconds delay) {
        // Captures this, so the returned thread must be joined before the fixture is destroyed.
        // The flag is raised before wake, so whatever wake rouses already finds it set.
        return std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            job.abort_requested = 1;
            job.wake();
        });
    }

    fs::path dir;
    std::string link;
    ScriptedUi ui;
    App app{ui};
    DeviceJob job;
    std::unique_ptr<sim::Emulator> emulator;
};

// The echo instrument returns each byte written, and both ends must agree on 57600 after
// connecting.
TEST_F(SerialTest, ConnectWriteAndReadBackThroughEcho) {
    start_emulator(sim::make_echo_instrument());
    ASSERT_EQ(serial_connect(job, 57600, false), 0);
    ASSERT_TRUE(job.port.is_open());
    EXPECT_EQ(serial_current_speed(job.port), 57600);
    EXPECT_EQ(emulator->line_speed(), 57600);

    const std::vector<uint8_t> command = {0x10, 0xFE, 0x03};
    ASSERT_EQ(serial_write(job, command), 0);
    ASSERT_EQ(serial_write_text(job, "$PBRSNP,*21\r\n"), 0);

    SerialReader reader(job, 100);
    std::vector<uint8_t> echoed;
    // The binary command was written first, so its three bytes come back before the text line.
    ASSERT_EQ(reader.read_exact(echoed, 3, 1000), ReadStatus::Ok);
    EXPECT_EQ(echoed, command);
    std::string line;
    ASSERT_EQ(reader.read_line(line, 1000), ReadStatus::Ok);
    EXPECT_EQ(line, "$PBRSNP,*21\r\n");

    // Sent bytes as a hex dump, text commands as text, received bytes as they are.
    EXPECT_EQ(app.debug.contents(),
              std::string(" 10 FE 03\r\n$PBRSNP,*21\r\n") + "\x10\xFE\x03" + "$PBRSNP,*21\r\n");
}

// One send delivers all nine bytes. After the first line ("AB\r\n", 4 bytes), 9 - 4 = 5 bytes
// ("CD\r\nE") stay inside the reader.
TEST_F(SerialTest, ReaderKeepsTheRestOfAChunkForTheNextCall) {
    start_emulator(std::make_unique<SilentInstrument>());
    ASSERT_EQ(serial_connect(job, 9600, false), 0);
    emulator->send("AB\r\nCD\r\nE");
    SerialReader reader(job, 400);
    std::string first;
    std::string second;
    ASSERT_EQ(reader.read_line(first, 1000), ReadStatus::Ok);
    EXPECT_EQ(first, "AB\r\n");
    EXPECT_EQ(reader.buffered(), 5U) << "the rest of the chunk waits in the reader";
    ASSERT_EQ(reader.read_line(second, 1000), ReadStatus::Ok);
    EXPECT_EQ(second, "CD\r\n");
    uint8_t byte = 0;
    ASSERT_EQ(reader.read_byte(byte, 1000), ReadStatus::Ok);
    EXPECT_EQ(byte, 'E');
    EXPECT_EQ(app.debug.contents(), "AB\r\nCD\r\nE") << "each byte logged once";

    // A unit split over two chunks is joined.
    emulator->send("FG");
    // read_line first sees "FG" with no line end and must wait within its 1000 ms deadline until
    // this thread adds "H\n" 120 ms later.
    std::thread later([this] {
        std::this_thread::sleep_for(120ms);
        emulator->send("H\n");
    });
    std::string split;
    EXPECT_EQ(reader.read_line(split, 1000), ReadStatus::Ok);
    later.join();
    EXPECT_EQ(split, "FGH\n");
}

TEST_F(SerialTest, DeadlineAbortAndLostLine) {
    start_emulator(std::make_unique<SilentInstrument>());
    ASSERT_EQ(serial_connect(job, 57600, false), 0);
    SerialReader reader(job);
    uint8_t byte = 0;

    auto begin = Clock::now();
    // A timeout may not come back before the full 300 ms have passed.
    EXPECT_EQ(reader.read_byte(byte, 300), ReadStatus::Timeout);
    EXPECT_GE(Clock::now() - begin, 300ms);

    // The abort is raised 200 ms into a read that would otherwise wait 10 s.
    std::thread aborter = abort_after(200ms);
    begin = Clock::now();
    EXPECT_EQ(reader.read_byte(byte, 10000), ReadStatus::Aborted);
    const auto elapsed = Clock::now() - begin;
    aborter.join();
    EXPECT_LT(elapsed, 300ms) << "an abort is seen within one 50 ms slice";
    EXPECT_EQ(ui.last_status(), "Transfer aborted");

    // The flag is cleared so that the next read tests the dropped line rather than the abort.
    job.abort_requested = 0;
    emulator->hang_up_after(0);
    // A line hung up at once is an Error, not a Timeout.
    EXPECT_EQ(reader.read_byte(byte, 2000), ReadStatus::Error);
}

// A batch timeout of 2 means two attempts, counted down in the status as (2) then (1), each
// followed by a one-second pause, so at least about 2 s go by. The single error box is captioned
// with the name as given, so COM7 appears even though PortMap resolves it to a path.
TEST_F(SerialTest, MissingPortGivesUpAfterTheBatchTimeout) {
    app.batch.emplace();
    app.batch->timeout = 2;
    app.settings.set_text("PortMap", "COM7=" + (dir / "absent").string());
    const std::pair<std::string, std::string> names[] = {
        {(dir / "absent").string(), "Connecting to GPS on " + (dir / "absent").string()},
        {"COM7", "Connecting to GPS on COM7"},
    };
    for (const auto& [name, caption] : names) {
        // The recorders are cleared for each name, so the counts apply to one connect only.
        ui.boxes.clear();
        ui.statuses.clear();
        job.port_name = name;
        const auto begin = Clock::now();
        EXPECT_EQ(serial_connect(job, 57600, false), -1);
        EXPECT_GE(Clock::now() - begin, 1900ms) << "one pause of a second after each attempt";
        EXPECT_EQ(ui.statuses, (std::vector<std::string>{"Connecting to GPS (2)", "Connecting to GPS (1)"}));
        ASSERT_EQ(ui.boxes.size(), 1U);
        EXPECT_EQ(ui.boxes[0].text, "Could not open serial port (sure it's the right one ?)");
        EXPECT_EQ(ui.boxes[0].caption, caption);
    }
}

// A worker that only connects, as every serial worker starts.
int connect_only(DeviceJob& job) { return serial_connect(job, 57600, false); }

// dispatch_job runs connect_only for the track-log/Flytec pair against a port that does not exist.
// The abort is requested 300 ms in, inside the first retry pause. The job must then end within 100
// ms, as an abort with no error box, and transfer_busy must drop back to 0.
TEST_F(SerialTest, AbortDuringConnectRetriesEndsTheJobQuickly) {
    DispatchTable table;
    table.set(kAccessReadTrackLog, kProtocolFlytec, &connect_only);
    app.jobs.table = &table;
    app.settings.set_text("PortName", (dir / "absent").string());
    ASSERT_EQ(dispatch_job(app, kAccessReadTrackLog, kProtocolFlytec, 0, {}), 0);
    EXPECT_EQ(app.jobs.transfer_busy, 1);
    std::this_thread::sleep_for(300ms);  // inside the first pause
    const auto asked = Clock::now();
    ASSERT_EQ(request_abort(app), 0);
    EXPECT_TRUE(wait_for_job_end(app, 100));
    EXPECT_LT(Clock::now() - asked, 100ms);
    EXPECT_EQ(ui.last_status(), "Transfer aborted");
    EXPECT_TRUE(ui.boxes.empty()) << "an abort is not an error";
    EXPECT_EQ(app.jobs.transfer_busy, 0);
}

TEST_F(SerialTest, SpeedChangesIncludingNonStandardOnes) {
    start_emulator(std::make_unique<SilentInstrument>());
    job.protocol = kProtocolFlytec;
    ASSERT_EQ(serial_connect(job, 57600, false), 0);
    // 128000 is not a standard termios speed. A refusal must be shown as a box rather than
    // silently leaving the old speed, and continue skips the speed checks for it.
    for (const int speed : {4800, 9600, 115200, 128000}) {
        SCOPED_TRACE(speed);
        const int result = serial_set_speed(job, speed);
        if (result != 0) {
            // A terminal that refuses a speed must say so, not pretend.
            EXPECT_EQ(ui.last_box_text(), "Error setting COM port state");
            continue;
        }
        EXPECT_EQ(serial_current_speed(job.port), speed);
        EXPECT_EQ(emulator->line_speed(), speed);
    }
    // Software flow control follows the protocol.
    const std::pair<int, bool> flows[] = {{kProtocolFlytec, true}, {kProtocolXcTrainer, true},
                                          {kProtocolXcTrainerMxp, true}, {kProtocolFlytecAllTracks, true},
                                          {kProtocolGarminSerial, false}, {kProtocolFlymaster, false}};
    for (const auto& [protocol, on] : flows) {
        // The protocol is set before serial_set_speed because that call is where the flow setting
        // is applied.
        job.protocol = protocol;
        ASSERT_EQ(serial_set_speed(job, 57600), 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(job.port.fd(), &tio), 0);
        EXPECT_EQ((tio.c_iflag & IXON) != 0, on) << protocol;
        EXPECT_EQ(tio.c_cc[VSTART], 0x11);
        EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// The port was never opened, so reading the port state fails, and a write also gives -1.
TEST_F(SerialTest, SpeedChangeWithoutPortIsReported) {
    EXPECT_EQ(serial_set_speed(job, 57600), -1);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, "Error getting COM port state");
    EXPECT_EQ(ui.boxes[0].caption, "Initialising COM port");
    EXPECT_EQ(serial_write(job, bytes("x")), -1);
}

TEST_F(SerialTest, PortIsExclusive) {
    start_emulator(std::make_unique<SilentInstrument>());
    ASSERT_EQ(serial_connect(job, 57600, false), 0);
    // A second job on the same link is refused while the first holds it. A batch timeout of 1
    // keeps that refusal to one attempt, and once the first port is closed the same connect
    // succeeds.
    DeviceJob second;
    second.app = &app;
    second.port_name = link;
    app.batch.emplace();
    app.batch->timeout = 1;
    EXPECT_EQ(serial_connect(second, 57600, false), -1);
    job.port.close();
    EXPECT_EQ(serial_connect(second, 57600, false), 0);
}

}  // namespace
}  // namespace zk
