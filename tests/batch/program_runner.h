// Runs the built program as a child process the way a calling program does:
// no display, a fresh configuration folder, output captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace zk::testing {

// ZK_BINARY_DIR comes from the build, so this is the program built alongside the tests.
inline const std::string kProgram = std::string(ZK_BINARY_DIR) + "/shell/zentrak";

// exit_code stays -1 when the pipes could not be made or the program did not exit normally, for
// example when it was killed at the deadline.
struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program with args, no display and a fresh configuration folder;
// kills it after timeout_s. qt_platform null leaves QT_QPA_PLATFORM unset.
inline ProgramRun run_program(const std::vector<std::string>& args, const std::string& config_home, int timeout_s = 60,
                              const char* qt_platform = "no-such-platform") {
    int out_pipe[2];
    int err_pipe[2];
    // dup2 clears close-on-exec on descriptors 1 and 2, so the program keeps them while its copies
    // of the original pipe ends close at exec.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        if (qt_platform != nullptr) {
            ::setenv("QT_QPA_PLATFORM", qt_platform, 1);  // any use of Qt would abort
        } else {
            ::unsetenv("QT_QPA_PLATFORM");
        }
        ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        // execv wants non-const strings, but it does not write to them; argv[0] is the program
        // path and the list ends with a null pointer.
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kProgram.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ProgramRun run;
    // Both pipes are drained together, so a program that fills one of them while the other is
    // being waited on cannot stall.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int open_pipes = 2;
    while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 200 ms poll tick lets the deadline be checked even while the child writes nothing.
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is accepted as well, so a closed pipe is still read once. That read returns
            // 0 and retires the pipe. A descriptor of -1 is ignored by poll.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            // A read of 0 at end of file and a failed read of -1 both close the pipe.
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
    // Pipes still open here means the deadline passed, so the child is killed and the leftover
    // read ends closed before waitpid reaps it.
    if (open_pipes > 0) {
        ::kill(child, SIGKILL);
        for (auto& fd : fds) if (fd.fd >= 0) ::close(fd.fd);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, including the SIGKILL above, reports -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace zk::testing
