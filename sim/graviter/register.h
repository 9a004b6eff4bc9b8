// The Graviter instrument of the emulator registry ("graviter").
//
// Configured from the environment:
//   ZK_GRAVITER_FLIGHTS   IGC files separated by ':' (stored in this order)
//   ZK_GRAVITER_FAULT     "checksum", "loop", "outside" or "stall"
//   ZK_GRAVITER_HANG_UP_AFTER   the line drops after this many bytes of the dump
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_graviter_instrument();

}  // namespace zk::sim
