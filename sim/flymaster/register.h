// The Flymaster of the emulator registry ("flymaster"), configured from the environment:
//   ZK_FLYMASTER_FLIGHTS        IGC files separated by ':' (flight 0 first)
//   ZK_FLYMASTER_PRODUCT, ZK_FLYMASTER_VERSION   product answer (default F1, 1.20)
//   ZK_FLYMASTER_BAD_BLOCK      this block of a flight gets a wrong checksum
//   ZK_FLYMASTER_STALL_BLOCK    a pause of ZK_FLYMASTER_STALL_MS (4000) before this block
//   ZK_FLYMASTER_HANG_UP_AFTER  the line drops after this many bytes of a flight
//   ZK_FLYMASTER_NO_KEY_BLOCK   1: the flight stream lacks its first key position block
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_flymaster_instrument();

}  // namespace zk::sim
