// The window lives in a program of its own (zentrak-gui), so that batch jobs,
// --stats and the command server start without loading the Qt libraries.
#pragma once

namespace zk {
struct App;

// Replaces this process with the window program, given the same arguments.
// Returns only when that fails: 2 after a message on standard error.
int exec_gui_program(App& app, int argc, char** argv);

}  // namespace zk
