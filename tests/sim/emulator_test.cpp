// The emulator framework seen from the program's side of the terminal, with
// plain POSIX calls so that these tests do not depend on the serial layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/echo_instrument.h"
#include "sim/emulator.h"

namespace zk::sim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Silent : public Instrument {
public:
    void on_bytes(Emulator&, std::span<const uint8_t>) override {}
};

// Answers "PING" with "PONG", and anything else with "?" + the line.
class PingInstrument : public LineInstrument {
public:
    void on_line(Emulator& link, std::string_view line) override {
        link.send_line(line == "PING" ? std::string("PONG") : "?" + std::string(line));
    }
};

// The program's end of the line: a raw terminal opened through the link.
class Terminal {
public:
    explicit Terminal(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd_ < 0) return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~Terminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void write(std::string_view s) { ASSERT_EQ(::write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Reads until count bytes arrived, the line drops, or timeout_ms passed.
    std::string read(std::size_t count, int timeout_ms, bool* dropped = nullptr) {
        std::string out;
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out.size() < count && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0) {
                if (dropped) *dropped = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int fd_ = -1;
};

class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/zk-sim-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        link = (dir / "instrument").string();
    }
    void TearDown() override {
        emulator.reset();
        fs::remove_all(dir);
    }
    void start(std::unique_ptr<Instrument> instrument, EmulatorOptions options = {}) {
        emulator = std::make_unique<Emulator>(std::move(instrument), link, options);
        ASSERT_EQ(emulator->start(), 0) << emulator->error();
    }

    fs::path dir;
    std::string link;
    std::unique_ptr<Emulator> emulator;
};

TEST_F(EmulatorTest, EchoThroughTheLinkAndCleanUp) {
    start(make_echo_instrument());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), emulator->terminal_path());
    {
        Terminal t(link);
        ASSERT_TRUE(t.ok());
        const std::string message("hello\r\n\x00\xFF\x11\x13", 11);
        t.write(message);
        EXPECT_EQ(t.read(message.size(), 1000), message) << "bytes pass unchanged, XON/XOFF included";
        const auto got = emulator->wait_received(message.size(), 1000);
        EXPECT_EQ(std::string(got.begin(), got.end()), message);
    }
    // The program may close and reopen the line between attempts.
    Terminal again(link);
    ASSERT_TRUE(again.ok());
    again.write("x");
    EXPECT_EQ(again.read(1, 1000), "x");

    emulator->stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the emulator";
}

TEST_F(EmulatorTest, LineInstrumentCutsLinesAcrossChunks) {
    start(std::make_unique<PingInstrument>());
    Terminal t(link);
    ASSERT_TRUE(t.ok());
    t.write("PI");
    std::this_thread::sleep_for(30ms);
    t.write("NG\r\nHELLO\nPING\r\n");
    EXPECT_EQ(t.read(20, 1000), "PONG\r\n?HELLO\r\nPONG\r\n");
}

TEST_F(EmulatorTest, PacesAtTheLineSpeed) {
    // 480 bytes at 9600 baud: 10 bits each, half a second on the line.
    start(std::make_unique<Silent>(), EmulatorOptions{9600});
    Terminal t(link);
    ASSERT_TRUE(t.ok());
    const auto begin = Clock::now();
    std::thread sender([this] { emulator->send(std::string(480, 'x')); });
    const std::string got = t.read(480, 5000);
    const auto elapsed = Clock::now() - begin;
    sender.join();
    EXPECT_EQ(got.size(), 480U);
    EXPECT_GE(elapsed, 480ms);
    EXPECT_LT(elapsed, 3s);

    // Following the line: the speed the program sets.
    emulator->set_baud(-1);
    termios tio{};
    ASSERT_EQ(::tcgetattr(t.fd(), &tio), 0);
    ::cfsetspeed(&tio, B4800);
    ASSERT_EQ(::tcsetattr(t.fd(), TCSANOW, &tio), 0);
    EXPECT_EQ(emulator->line_speed(), 4800);
    const auto begin2 = Clock::now();
    emulator->send(std::string(120, 'y'));  // 250 ms at 4800
    EXPECT_GE(Clock::now() - begin2, 240ms);
    EXPECT_EQ(t.read(120, 2000).size(), 120U);
}

TEST_F(EmulatorTest, PacesTheProgramsBytesWhenAsked) {
    // Two writes of 48 bytes at 9600 baud, one after the other on the line:
    // the instrument has them all no sooner than 100 ms after the first.
    start(std::make_unique<Silent>(), EmulatorOptions{9600, true});
    Terminal t(link);
    ASSERT_TRUE(t.ok());
    const auto begin = Clock::now();
    t.write(std::string(48, 'a'));
    t.write(std::string(48, 'b'));
    EXPECT_EQ(emulator->wait_received(96, 3000).size(), 96U);
    const auto elapsed = Clock::now() - begin;
    EXPECT_GE(elapsed, 95ms);
    EXPECT_LT(elapsed, 2s);
}

TEST_F(EmulatorTest, FaultsAreUsedOnceEach) {
    start(std::make_unique<Silent>());
    Terminal t(link);
    ASSERT_TRUE(t.ok());

    // Noise goes out before the next output.
    emulator->inject_noise({0xFF, 0x00, 0x55});
    emulator->send_line("OK");
    EXPECT_EQ(t.read(7, 1000), std::string("\xFF\x00\x55OK\r\n", 7));

    // Noise at an offset of the instrument's own bytes goes out in the middle
    // of an output, or before the output that starts there; noise itself does
    // not move the offsets ("OK\r\n" above took 0-3).
    emulator->inject_noise_at(5, {0xAA});
    emulator->inject_noise_at(8, {0xBB, 0xCC});
    emulator->inject_noise_at(13, {0xDD});
    emulator->send("0123");  // 4-7
    emulator->send("4567");  // 8-11
    emulator->send("89");    // 12-13
    EXPECT_EQ(t.read(14, 1000), std::string("0\xAA" "123\xBB\xCC" "45678\xDD" "9", 14));

    // A corrupted checksum, then a good one again.
    const std::string good = nmea_sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    EXPECT_EQ(good, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    emulator->corrupt_next_checksum();
    emulator->send_nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    emulator->send_nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string both = t.read(2 * good.size(), 1000);
    ASSERT_EQ(both.size(), 2 * good.size());
    EXPECT_NE(both.substr(0, good.size()), good);
    EXPECT_EQ(both.substr(0, good.size() - 4), good.substr(0, good.size() - 4)) << "only the checksum differs";
    EXPECT_EQ(both.substr(good.size()), good);

    // A stall delays the next output only.
    emulator->stall_next(300);
    const auto begin = Clock::now();
    std::thread sender([this] {
        emulator->send("A");
        emulator->send("B");
    });
    EXPECT_EQ(t.read(1, 2000), "A");
    EXPECT_GE(Clock::now() - begin, 290ms);
    EXPECT_EQ(t.read(1, 100), "B");
    sender.join();

    // The line drops after the given number of bytes.
    emulator->hang_up_after(5);
    emulator->send("0123456789");
    bool dropped = false;
    EXPECT_EQ(t.read(10, 2000, &dropped), "01234");
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(emulator->hung_up());
    EXPECT_EQ(emulator->bytes_sent(), 7U + 14 + 2 * good.size() + 2 + 5);
}

TEST(InstrumentRegistry, KnowsEchoAndRefusesUnknownNames) {
    EXPECT_NE(make_instrument("echo"), nullptr);
    EXPECT_EQ(make_instrument("no-such-instrument"), nullptr);
    const auto names = instrument_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "echo"), names.end());
}

TEST_F(EmulatorTest, CommandLineToolRunsUntilStopped) {
    const std::string program = std::string(ZK_BINARY_DIR) + "/sim/zentrak-sim";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(program.c_str(), program.c_str(), "--instrument", "echo", "--link", link.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto end = Clock::now() + 5s;
    while (!fs::exists(link) && Clock::now() < end) std::this_thread::sleep_for(10ms);
    {
        Terminal t(link);
        ASSERT_TRUE(t.ok());
        t.write("ping");
        EXPECT_EQ(t.read(4, 2000), "ping");
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    // A wrong command line is refused.
    const std::string bad = program + " --instrument nothing --link " + link + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
}  // namespace zk::sim
