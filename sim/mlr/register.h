// The MLR instrument of the emulator registry ("mlr").
//
// Configured from the environment:
//   ZK_MLR_FLIGHT            the IGC file whose fixes form the track log
//   ZK_MLR_MODEL, ZK_MLR_VERSION  the identification answer (default "SP24", 2.72)
//   ZK_MLR_CORRUPT_PACKET    this data packet gets a wrong checksum
//   ZK_MLR_STALL_PACKET      a pause of ZK_MLR_STALL_MS (11000) before this data packet
//   ZK_MLR_HANG_UP_AFTER     the line drops after this many bytes of packets
//   ZK_MLR_REPEAT_WAYPOINTS  1: lists its waypoints as $GPWPL sentences, over and over
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_mlr_instrument();

}  // namespace zk::sim
