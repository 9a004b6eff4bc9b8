// Calendar time and the stored timestamp (seconds since 1989-12-31 00:00:00 UTC).
#pragma once

#include <cstdint>

#include "core/model/system_time.h"

namespace zk {

uint32_t timestamp_from_date(const SystemTime& date);
// Milliseconds are set to 0, the day of the week is left unset.
SystemTime date_from_timestamp(uint32_t timestamp);

}  // namespace zk
