// The program's entry: parses the command line, then runs either the main
// window (through the GUI runner) or a headless event loop for batch jobs.
#pragma once

namespace zk {

struct App;

// Runs the main window on app and returns the process exit code.
using GuiRunner = int (*)(App&, int argc, char** argv);

// Returns the process exit code, last_transfer_failed: 1 when the last
// transfer, save or conversion failed, 2 when the command line was refused
// (an unknown option too) or its input cannot be read, else 0.
// "--help" prints the keywords. With WIN=0, or when gui is null (a build
// without the window), the job runs headless: no display, no Qt.
int program_main(int argc, char** argv, GuiRunner gui);

}  // namespace zk
