// The DSX instrument of the emulator registry ("dsx").
//
// Configured from the environment:
//   ZK_DSX_FLIGHTS   IGC files separated by ':' (oldest first)
//   ZK_DSX_CORRUPT_LINE, ZK_DSX_STALL_LINE, ZK_DSX_STALL_MS, ZK_DSX_HANG_UP_AFTER
//                    faults of each flight's text
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_dsx_instrument();

}  // namespace zk::sim
