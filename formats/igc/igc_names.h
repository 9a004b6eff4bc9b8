// Proposed IGC file names (long and short form of the IGC naming rules).
#pragma once

#include <string>
#include <string_view>

#include "core/model/system_time.h"

namespace zk {

// '0'..'9' for 0..9, then 'A', 'B', ... from 10 on.
char base36_digit(int n);

// "yyyy-mm-dd-MMM-LLL-nn.igc": manufacturer "XZT" and the FR serial for files
// the program generates, the raw buffer's codes for an instrument's own text.
std::string igc_long_name(const SystemTime& date, std::string_view manufacturer, std::string_view logger_id,
                          int flight_number);
// "ymdXLLLf.igc": last digit of the year, month, day and flight in base 36.
std::string igc_short_name(const SystemTime& date, std::string_view logger_id, int flight_number);

}  // namespace zk
