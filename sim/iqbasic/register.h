// The IQ Basic / Flytec 6015 instrument of the emulator registry ("iqbasic").
//
// Configured from the environment:
//   ZK_IQBASIC_FLIGHTS   IGC files separated by ':' (list order)
//   ZK_IQBASIC_TYPE      0 for a Flytec 6015, otherwise an IQ Basic (default 1)
//   ZK_IQBASIC_CORRUPT_LINE, ZK_IQBASIC_STALL_LINE, ZK_IQBASIC_STALL_MS,
//   ZK_IQBASIC_HANG_UP_AFTER   faults of each flight's text
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_iqbasic_instrument();

}  // namespace zk::sim
