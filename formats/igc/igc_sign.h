// The 16 characters of the security record (after the 'G') for a CRC register.
#pragma once

#include <cstdint>
#include <string>

#include "formats/igc/igc_key.h"

namespace zk {

std::string igc_sign(uint32_t crc_register, const IgcKey& key);

}  // namespace zk
