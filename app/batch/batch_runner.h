// Starting the command line's job and finishing it when its transfer completes.
#pragma once

namespace zk {

struct App;

// Starts the job of app.batch once the main window (or the headless loop)
// exists. Returns -1 when the program should close at once, else 0.
int batch_start(App& app);

// Runs on completion code 1 with the transfer's success flag (1/0): saves the
// result, relays it, and returns nonzero when the program should close.
int batch_step_done(App& app, int code, int success);

}  // namespace zk
