// The Magellan receiver of the emulator registry ("magellan").
//
// Configured from the environment:
//   ZK_MAGELLAN_FLIGHT      the IGC file whose fixes form the track log
//   ZK_MAGELLAN_PRODUCT, ZK_MAGELLAN_VERSION  the version answer (default 37, 2.05)
//   ZK_MAGELLAN_CORRUPT_POINT  this track point goes out with a wrong checksum
//   ZK_MAGELLAN_STALL_POINT    a pause of ZK_MAGELLAN_STALL_MS (2500) before this point
//   ZK_MAGELLAN_HANG_UP_AFTER  the line drops after this many bytes of the track
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_magellan_instrument();

}  // namespace zk::sim
