// The LogIt / Tracklogger of the emulator registry ("logit").
//
// Configured from the environment:
//   ZK_LOGIT_FLIGHT          the IGC file whose fixes form the track log
//   ZK_LOGIT_MODEL           "LOGIT" (default) or "TRACKLOGGER"
//   ZK_LOGIT_CORRUPT_PACKET  this data packet gets a wrong checksum, once
//   ZK_LOGIT_STALL_PACKET    a pause of ZK_LOGIT_STALL_MS (3000) before this data packet
//   ZK_LOGIT_HANG_UP_AFTER   the line drops after this many bytes of packets
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_logit_instrument();

}  // namespace zk::sim
