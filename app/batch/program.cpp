#include "app/batch/program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "app/batch/airspace_command.h"
#include "app/batch/batch_runner.h"
#include "app/batch/command_line.h"
#include "app/batch/headless_ui.h"
#include "app/jobs/dispatch_table.h"
#include "app/server/server_headless.h"

namespace zk {

namespace {

constexpr int kJobEndWaitMs = 2000;

bool asks_for_help(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// An argument in the form of an option that the program does not know; a
// file name never starts with '-' here (the file manager passes full paths).
const char* unknown_option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view port_text;
        if (argv[i][0] == '-' && !(argc == 2 && is_server_argument(argv[i], port_text))) {
            return argv[i];
        }
    }
    return nullptr;
}

void load_settings(App& app) {
    std::string error;
    if (app.settings.load(Settings::default_user_file(), Settings::default_system_file(), error) != 0) {
        error_box(app, error, "Registry access error");
    }
}

// The batch job without a window: start it, run the event loop until its
// completion step, and let a worker that is still ending finish. Settings are
// never saved here.
int run_headless(App& app, HeadlessUi& ui) {
    load_settings(app);
    bool step_done = false;
    app.completion_handler = [&app, &step_done](int code, int success) {
        if (code == 1) {
            batch_step_done(app, code, success);
            step_done = true;
        }
    };
    if (batch_start(app) == 0 && app.batch && app.batch->transfer_started) {
        // Ends with the completion step, or when the job vanished without one.
        ui.run([&] {
            if (step_done) {
                return true;
            }
            if (ui.has_pending() || app.jobs.transfer_busy.load() != 0) {
                return false;
            }
            const std::lock_guard lock(app.jobs.job_lock);
            return app.jobs.current_job == nullptr;
        });
    }
    if (!wait_for_job_end(app, kJobEndWaitMs)) {
        app.jobs.transfer_busy = 0;
        request_abort(app);
        wait_for_job_end(app, kJobEndWaitMs);
    }
    ui.run_pending();
    return app.jobs.last_transfer_failed.load();
}

}  // namespace

int program_main(int argc, char** argv, GuiRunner gui) {
    if (asks_for_help(argc, argv)) {
        std::fputs(command_line_help().c_str(), stdout);
        return 0;
    }
    if (asks_for_airspace(argc, argv)) return run_airspace_command(argc, argv);
    if (const char* option = unknown_option(argc, argv)) {
        std::fprintf(stderr, "zentrak: unknown option %s\n\n%s", option, command_line_help().c_str());
        return kExitRefused;
    }
    App* app_ptr = nullptr;
    HeadlessUi ui([&app_ptr] { return app_ptr != nullptr && app_ptr->batch.has_value(); });
    App app(ui);
    app.jobs.table = &standard_dispatch_table();
    app_ptr = &app;

    if (std::string_view port_text; argc == 2 && is_server_argument(argv[1], port_text)) {
        load_settings(app);
        return run_server_headless(app, port_text);
    }

    if (parse_command_line(app, command_line_from_args(argc, argv)) != 0) {
        return app.jobs.last_transfer_failed.load();
    }
    const bool hidden = app.batch && app.batch->window_mode == kWindowHidden;
    if (gui != nullptr && !hidden) {
        return gui(app, argc, argv);
    }
    if (!app.batch) {
        std::fputs("zentrak: this program was built without its window; name a batch job "
                   "(zentrak --help lists the keywords).\n", stderr);
        return kExitRefused;
    }
    return run_headless(app, ui);
}

}  // namespace zk
