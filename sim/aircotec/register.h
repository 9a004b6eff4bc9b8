// The Aircotec instrument of the emulator registry ("aircotec"), configured
// from the environment:
//   ZK_AIRCOTEC_MODE        what the instrument does: xctrainer-mxp (default),
//                           topnav-mxp, topnav-log, xctrainer-log, xctrainer-waypoints,
//                           topnav-waypoints, receive
//   ZK_AIRCOTEC_FLIGHT      the IGC file sent as the track log
//   ZK_AIRCOTEC_FORMAT      record format 0, 1 or 2 (default 2)
//   ZK_AIRCOTEC_UTC_OFFSET  seconds the instrument's clock is ahead of UTC
//   ZK_AIRCOTEC_BAD_LINE, ZK_AIRCOTEC_STALL_LINE, ZK_AIRCOTEC_HANG_UP_AFTER  faults
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_aircotec_instrument();

}  // namespace zk::sim
