/*
 * Runs the command server without a window. is_server_argument accepts "--server" or
 * "--server=PORT". run_server_headless blocks SIGINT and SIGTERM, then builds the server with the
 * ServerAddress setting and prints its rows and notices. It starts listening and waits on sigwait;
 * the first stop signal stops the server and returns 0.
 */
#include "app/server/server_headless.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "app/server/command_server.h"
#include "core/app/app.h"

namespace zk {

bool is_server_argument(std::string_view arg, std::string_view& port_text) {
    constexpr std::string_view kFlag = "--server";
    if (arg == kFlag) {
        port_text = {};
        return true;
    }
    // "--serverX" is not a match, while "--server=" gives an empty port text and so the default
    // port.
    if (arg.starts_with(kFlag) && arg.size() > kFlag.size() && arg[kFlag.size()] == '=') {
        port_text = arg.substr(kFlag.size() + 1);
        return true;
    }
    return false;
}

int run_server_headless(App& app, std::string_view port_text) {
    // Block the stop signals before any thread starts, so that every thread
    // inherits the mask and the main thread alone takes them with sigwait.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    ServerOptions options;
    const std::string& address = app.settings.text("ServerAddress");
    // An empty setting keeps the loopback default from ServerOptions.
    if (!address.empty()) options.address = address;
    CommandServer server(app, options);
    // Both callbacks are set before start, as CommandServer requires, and they run on the server's
    // thread; each print is flushed so the lines appear at once when output goes to a pipe or
    // file.
    server.on_row = [](int slot, const ServerRow& row) {
        // Slots are printed counting from 1.
        std::printf("Slot %d %s:%d %s\n", slot + 1, row.peer.c_str(), row.peer_port, row.status.c_str());
        std::fflush(stdout);
    };
    server.on_notice = [](const std::string& text) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    };
    std::string error;
    const std::string port = port_text.empty() ? std::to_string(kServerDefaultPort) : std::string(port_text);
    if (server.start(port, error) != 0) {
        std::fprintf(stderr, "%s: %s\n", std::string(kServerStartCaption).c_str(), error.c_str());
        return 1;
    }
    std::printf("Listening on port %d\n", server.port());
    std::fflush(stdout);
    int signal_number = 0;
    // A failed sigwait is retried, so only a delivered SIGINT or SIGTERM leads on to stop.
    while (sigwait(&stop_signals, &signal_number) != 0) {
    }
    server.stop();
    std::printf("Server stopped\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace zk
