// Entry of the windowed program: the Qt application, the main window and its loop.
#pragma once

namespace zk {
struct App;
}

namespace zk::gui {

// Creates the Qt application, loads the settings, shows the main window, starts a
// batch job when the command line named one, runs the event loop and saves the
// settings at close (never after a batch job). Returns the exit code: the
// application's last-transfer-failed flag.
int run_gui(App& app, int argc, char** argv);

// Loads the settings; a store that cannot be read is reported under
// "Registry access error" and the defaults stay.
void load_settings(App& app);

}  // namespace zk::gui
