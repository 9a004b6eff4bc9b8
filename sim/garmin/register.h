// The Garmin receiver of the emulator registry ("garmin").
//
// Configured from the environment:
//   ZK_GARMIN_FLIGHT          an IGC file served as the track log
//   ZK_GARMIN_WAYPOINTS       a waypoint text file (ID,lat,lon,alt,comment per line)
//   ZK_GARMIN_PRODUCT_ID, ZK_GARMIN_VERSION, ZK_GARMIN_DESCRIPTION   product data
//   ZK_GARMIN_PROTOCOL_ARRAY  0: the receiver reports no protocols
//   ZK_GARMIN_WAYPOINT_TYPE   100 .. 155 (default 109)
//   ZK_GARMIN_TRACK           300, 301 or 302 (default 301)
//   ZK_GARMIN_BAD_CHECKSUM_RECORD, ZK_GARMIN_NAK_PACKET, ZK_GARMIN_STALL_RECORD,
//   ZK_GARMIN_STALL_MS, ZK_GARMIN_HANG_UP_AFTER   faults (see GarminConfig)
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_garmin_instrument();

}  // namespace zk::sim
