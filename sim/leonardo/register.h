// The Leonardo Pro instrument of the emulator registry ("leonardo").
//
// Configured from the environment:
//   ZK_LEONARDO_FLIGHTS   IGC files separated by ':' (stored in this order)
//   ZK_LEONARDO_FAULT     "checksum" or "stall"
//   ZK_LEONARDO_CORRUPT_PAGE   answers for this flight page lose a digit
//   ZK_LEONARDO_HANG_UP_AFTER  the line drops after this many bytes of flight memory answers
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_leonardo_instrument();

}  // namespace zk::sim
