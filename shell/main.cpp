// Program entry: the command line decides between a headless batch run and the main window.
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/batch/program.h"
#include "shell/flight_report.h"

#ifdef ZK_WITH_GUI
#include "shell/gui/gui_main.h"
#elif defined(ZK_GUI_PROGRAM)
#include "shell/gui_launch.h"
#endif

namespace {

int run(int argc, char** argv) {
    // A developer convenience beside the classic keywords: statistics of one IGC file.
    if (argc >= 2 && std::strcmp(argv[1], "--stats") == 0) {
        if (argc != 3) {
            std::fputs("Usage: zentrak --stats flight.igc\n", stderr);
            return 2;
        }
        return zk::print_flight_report(argv[2], zk::user_contest_rules());
    }
    // The same for what the flight scores in the online contests, as JSON.
    if (argc >= 2 && std::strcmp(argv[1], "--score") == 0) {
        if (argc != 4) {
            std::fputs("Usage: zentrak --score xcontest|ffvl|xcleague flight.igc\n", stderr);
            return 2;
        }
        return zk::print_contest_scores(argv[2], argv[3]);
    }
#ifdef ZK_WITH_GUI
    return zk::program_main(argc, argv, &zk::gui::run_gui);
#elif defined(ZK_GUI_PROGRAM)
    return zk::program_main(argc, argv, &zk::exec_gui_program);
#else
    return zk::program_main(argc, argv, nullptr);
#endif
}

}  // namespace

// The readers report their failures themselves; should anything still throw,
// the program ends with a message instead of an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zentrak: %s\n", e.what());
    } catch (...) {
        std::fputs("zentrak: unexpected failure\n", stderr);
    }
    return 1;
}
