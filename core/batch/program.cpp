/*
 * Builds the app on a ScriptedUi and hands it to the GUI runner; without a runner, it returns the
 * last transfer's failure flag as the exit code.
 */
#include "core/batch/program.h"

#include "core/app/app.h"
#include "core/ui/scripted_ui.h"

namespace zk {

int program_main(int argc, char** argv, GuiRunner gui) {
    ScriptedUi ui;
    App app(ui);
    if (gui != nullptr) {
        return gui(app, argc, argv);
    }
    return app.jobs.last_transfer_failed.load();
}

}  // namespace zk
