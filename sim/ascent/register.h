// The Ascent instrument of the emulator registry ("ascent").
//
// Configured from the environment:
//   ZK_ASCENT_FLIGHTS   IGC files separated by ':' (track ids 1, 2, ...)
//   ZK_ASCENT_FAULT     "message", "block" or "stall"
//   ZK_ASCENT_HANG_UP_AFTER   the line drops after this many bytes of a track log
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_ascent_instrument();

}  // namespace zk::sim
