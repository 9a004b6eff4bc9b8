// The program's dispatch table, assembled from every instrument family.
#pragma once

#include "core/jobs/dispatch.h"

namespace zk {

// Filled once by each family's registration function (app/jobs/dispatch_table.cpp).
const DispatchTable& standard_dispatch_table();

}  // namespace zk
