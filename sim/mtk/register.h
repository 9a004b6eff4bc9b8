// The MTK / Pentagram logger of the emulator registry ("mtk").
//
// Configured from the environment:
//   ZK_MTK_FLIGHT            the IGC file whose fixes fill the log memory
//   ZK_MTK_CORRUPT_RECORD    "sector:record": that record's checksum is damaged
//   ZK_MTK_CORRUPT_CHUNK     the data sentence for this offset gets a wrong checksum once
//   ZK_MTK_STALL_CHUNK       a pause of ZK_MTK_STALL_MS (2500) before this offset's data
//   ZK_MTK_HANG_UP_AFTER     the line drops after this many bytes of log data
#pragma once

#include <memory>

#include "sim/emulator.h"

namespace zk::sim {

std::unique_ptr<Instrument> make_mtk_instrument();

}  // namespace zk::sim
