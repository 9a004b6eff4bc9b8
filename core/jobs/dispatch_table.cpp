// The dispatch table of the program. Each instrument family fills its own
// cells from a registration function declared in devices/<family>/register.h:
// include the header and add one call below.
#include "core/jobs/dispatch.h"
#include "devices/flytec/register.h"

namespace zk {

const DispatchTable& standard_dispatch_table() {
    static const DispatchTable table = [] {
        DispatchTable t;
        flytec::register_flytec_workers(t);
        return t;
    }();
    return table;
}

}  // namespace zk
