// The program's entry: parses the command line, then runs either the main
// window (through the GUI runner) or a headless event loop for batch jobs.
#pragma once

namespace zk {

struct App;

// Runs the main window on app and returns the process exit code.
using GuiRunner = int (*)(App&, int argc, char** argv);

// Returns the process exit code: last_transfer_failed after a batch job,
// 0 after a command line that stopped the program before any window.
// gui may be null (a build without the window): the job then runs headless.
int program_main(int argc, char** argv, GuiRunner gui);

}  // namespace zk
