/*
 * Gives a millisecond steady clock and a connection round count, where a batch timeout of at least
 * 1 overrides the usual.
 */
#include "core/jobs/link_timing.h"

#include <chrono>

#include "core/app/app.h"

namespace zk {

int64_t steady_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int connection_rounds(const App& app, int usual) {
    if (app.batch && app.batch->timeout >= 1) return app.batch->timeout;
    return usual;
}

}  // namespace zk
