// zentrak-sim: runs one instrument emulator by hand until it is stopped.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/emulator.h"

namespace {

// Lists the instrument names from the registry after the usage line and returns 2 as the process
// exit status.
int usage() {
    std::fprintf(stderr, "usage: zentrak-sim --instrument NAME --link PATH [--baud N|line]\ninstruments:");
    for (const std::string& name : zk::sim::instrument_names()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name;
    std::string link;
    zk::sim::EmulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given as the last argument has no value, so it falls through to usage().
        const bool has_value = i + 1 < argc;
        if (arg == "--instrument" && has_value) {
            name = argv[++i];
        } else if (arg == "--link" && has_value) {
            link = argv[++i];
        } else if (arg == "--baud" && has_value) {
            const std::string_view value = argv[++i];
            // "line" stores -1 as the baud. Any other value goes through atoi, so text that is not
            // a number gives 0.
            options.baud = value == "line" ? -1 : std::atoi(argv[i]);
        } else {
            return usage();
        }
    }
    // Both --instrument and --link must be given; --baud is optional.
    if (name.empty() || link.empty()) return usage();
    auto instrument = zk::sim::make_instrument(name);
    if (!instrument) {
        std::fprintf(stderr, "zentrak-sim: unknown instrument \"%s\"\n", name.c_str());
        return usage();
    }

    // Block the stop signals before the emulator thread starts, then wait for one.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    // Threads inherit the signal mask, so the emulator thread also has these signals blocked. They
    // then stay pending for sigwait below instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    zk::sim::Emulator emulator(std::move(instrument), link, options);
    if (emulator.start() != 0) {
        std::fprintf(stderr, "zentrak-sim: %s\n", emulator.error().c_str());
        return 1;
    }
    // The output is flushed at once, so a script reading it through a pipe sees the terminal path
    // before the program waits.
    std::printf("%s on %s (%s)\n", name.c_str(), link.c_str(), emulator.terminal_path().c_str());
    std::fflush(stdout);
    int signal_number = 0;
    // Returns when any of SIGINT, SIGTERM or SIGHUP arrives. The emulator is then stopped and the
    // exit status is 0.
    sigwait(&stop_signals, &signal_number);
    emulator.stop();
    return 0;
}
