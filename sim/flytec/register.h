// The Flytec / Braeuniger instrument of the emulator registry ("flytec").
//
// It is configured from the environment, so that zentrak-sim needs no options
// of its own for it:
//   ZK_FLYTEC_FLIGHTS       IGC files separated by ':' (the first is the latest flight)
//   ZK_FLYTEC_PRODUCT, ZK_FLYTEC_PILOT, ZK_FLYTEC_SERIAL, ZK_FLYTEC_VERSION
//                           the product data answer (default COMPEO+, 2.30)
//   ZK_FLYTEC_CORRUPT_LINE  a digit of this line of each flight becomes 'x'
//   ZK_FLYTEC_STALL_LINE    a pause of ZK_FLYTEC_STALL_MS (2500) before this line
//   ZK_FLYTEC_HANG_UP_AFTER the line drops after this many bytes of a flight
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_flytec_instrument();

}  // namespace zk::sim
