// "zentrak --server=0" without a window: it listens on the loopback address,
// answers a client, and stops cleanly on SIGTERM and SIGINT.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/competition/tcp_client.h"

// Starts the built program with --server=0 in a scratch configuration folder and reads its
// standard output through a pipe until it reports a port. It then sends one command over TCP,
// checks the error reply, sends a stop signal, and expects a zero exit code and a closing line.
// The loop runs this whole sequence once for SIGTERM and once for SIGINT, each with a fresh pipe
// and process. read_line_starting leaves unread output in the caller's buffer, so a later line can
// still be found after the port line.
extern char** environ;

namespace zk {
namespace {

namespace fs = std::filesystem;

// The test skips itself when this file is absent.
const fs::path kProgram = fs::path(ZK_BINARY_DIR) / "shell" / "zentrak";

// Reads the child's output until a line starts with prefix (bounded).
std::string read_line_starting(int fd, const std::string& prefix, std::string& seen) {
    // The 60-second deadline bounds the whole wait. The loop also ends when read returns 0, which
    // happens once every writer of the pipe has closed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        std::size_t start = 0;
        // Scans only complete lines already buffered, so a trailing partial line waits for more
        // bytes. Lines that do not match stay in seen and are scanned again on the next pass.
        for (std::size_t nl = seen.find('\n'); nl != std::string::npos; nl = seen.find('\n', start)) {
            const std::string line = seen.substr(start, nl - start);
            start = nl + 1;
            if (line.starts_with(prefix)) {
                // Drops everything through the matched line, earlier lines included, and keeps the
                // text after it for the next call.
                seen.erase(0, start);
                return line;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // The 200 ms poll lets the loop recheck the deadline. A timeout or a poll error just loops
        // again.
        if (::poll(&p, 1, 200) <= 0) continue;
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // End of file or a read error means no more output will come, so the result is the empty
        // string.
        if (n <= 0) break;
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    return {};
}

TEST(ServerProgram, ServesUntilAStopSignal) {
    if (!fs::exists(kProgram)) GTEST_SKIP() << "the program is not built";
    // mkdtemp rewrites the X's in place, so templ then names the folder it created.
    char templ[] = "/tmp/zk-server-program-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    // Points the program's XDG configuration folder at the empty scratch folder.
    const std::string config = std::string("XDG_CONFIG_HOME=") + templ;
    for (const int stop_signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop_signal);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end. The read end is closed in the
        // child, so only the parent reads.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = kProgram.string();
        std::string flag = "--server=0";
        char* argv[] = {program.data(), flag.data(), nullptr};
        std::string env_config = config;
        std::string env_qt = "QT_QPA_PLATFORM=offscreen";
        // envp replaces the whole environment with these two variables. The offscreen Qt platform
        // needs no display.
        char* envp[] = {env_config.data(), env_qt.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);

        // The parent has closed its own write end, so read reports end of file once the child is
        // gone.
        std::string seen;
        const std::string listening = read_line_starting(out[0], "Listening on port ", seen);
        ASSERT_FALSE(listening.empty()) << seen;
        // 18 is the length of "Listening on port ". stoi reads the digits after it and stops at
        // the first non-digit.
        const int port = std::stoi(listening.substr(18));
        {
            // The block destroys the client, and with it the connection, before the stop signal is
            // sent.
            test::TcpClient client(port);
            ASSERT_TRUE(client.connected());
            client.command("$Zentrak /gps=garmin");
            EXPECT_EQ(client.next(60000), "$Zentrak Error Decode network command\nMissing/bad COM port");
        }
        ::kill(pid, stop_signal);
        int status = 0;
        // WIFEXITED is false if the signal itself ended the process, so the program must catch the
        // signal and exit normally with code 0.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(read_line_starting(out[0], "Server stopped", seen).empty());
        ::close(out[0]);
    }
    // Reached only when no ASSERT returned early from the test.
    fs::remove_all(templ);
}

}  // namespace
}  // namespace zk
