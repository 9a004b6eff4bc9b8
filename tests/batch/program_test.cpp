// The built program run as a child process, headless, the way a calling
// program runs it: exit code, output and the relayed texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/batch/relay_listener.h"
#include "tests/batch/temp_folder.h"

namespace zk {
namespace {

using testing::RelayListener;
using testing::TempFolder;

const std::string kProgram = std::string(ZK_BINARY_DIR) + "/shell/zentrak";

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program with args, no display and a fresh configuration folder;
// kills it after timeout_s.
ProgramRun run_program(const std::vector<std::string>& args, const std::string& config_home, int timeout_s = 60) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "no-such-platform", 1);  // any use of Qt would abort
        ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kProgram.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ProgramRun run;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int open_pipes = 2;
    while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    if (open_pipes > 0) {
        ::kill(child, SIGKILL);
        for (auto& fd : fds) if (fd.fd >= 0) ::close(fd.fd);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kProgram)) {
            GTEST_SKIP() << kProgram << " is not built (shell disabled)";
        }
    }
    ProgramRun run(const std::vector<std::string>& args) { return run_program(args, config.path()); }
    bool settings_written() const { return std::filesystem::exists(config.path("zentrak")); }

    TempFolder config;
    TempFolder output;
};

TEST_F(Program, HelpListsTheKeywords) {
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* keyword : {"/KML_LOG", "/IGC_LOG", "/GPS=", "/COM=", "/NOTIFY=", "/TRACK=", "/WIN="}) {
        EXPECT_NE(r.out.find(keyword), std::string::npos) << keyword;
    }
}

TEST_F(Program, BadCommandLineFailsWithOneLine) {
    const ProgramRun r = run({"/WIN=0", "/GPS=XYZ", "/IGC_LOG=x.igc"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Parsing command line: Bad GPS type\n");
    EXPECT_FALSE(settings_written());
}

TEST_F(Program, JobThisBuildCannotRunSaysSo) {
    const ProgramRun r = run({"/WIN=0", "/GPS=IQCOMPEO", "/WR_CTR=airspace.txt", "/EXIT"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("not available in this build"), std::string::npos) << r.err;
}

TEST_F(Program, NothingToWaitForEndsAtOnce) {
    const ProgramRun r = run({"/WIN=0", "/EXIT", "/COM=3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(settings_written());
}

TEST_F(Program, MissingPortFailsAfterTheTimeoutAttemptsAndRelaysTheFailure) {
    RelayListener caller;
    ASSERT_TRUE(caller.bound());
    const std::string port = output.path("no-such-tty");
    const ProgramRun r = run({"/WIN=0", "/GPS=IQCOMPEO", "/IGC_LOG=" + output.path() + "/", "/COM=" + port,
                       "/TIMEOUT=2", "/EXIT", "/NOTIFY=" + caller.path(), "/SESSION=4242"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Connecting to GPS (2)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Connecting to GPS (1)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Connecting to GPS (3)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Connecting to GPS on " + port + ": Could not open serial port"), std::string::npos)
        << r.err;
    const auto started = caller.receive(100);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->word, 4242U);
    EXPECT_EQ(started->text, "Transfer started");
    const auto completed = caller.receive(100);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->word, 4242U);
    EXPECT_EQ(completed->text, "Transfer completed (error)");
    EXPECT_TRUE(std::filesystem::is_empty(output.path()));
    EXPECT_FALSE(settings_written());
}

}  // namespace
}  // namespace zk
