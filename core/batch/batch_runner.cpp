/*
 * Answers a batch start and a finished batch step from EXIT alone: with EXIT, the start returns -1
 * and a finished step returns 1; otherwise both return 0, and code and success are ignored.
 */
#include "core/batch/batch_runner.h"

#include "core/app/app.h"

namespace zk {

int batch_start(App& app) {
    if (!app.batch) {
        return 0;
    }
    return app.batch->exit_when_done ? -1 : 0;
}

int batch_step_done(App& app, int /*code*/, int /*success*/) {
    if (!app.batch) {
        return 0;
    }
    return app.batch->exit_when_done ? 1 : 0;
}

}  // namespace zk
