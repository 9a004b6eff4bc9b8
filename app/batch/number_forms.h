// The number and time forms of command line values.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/app/batch_record.h"

namespace zk {

// Digits with blanks allowed before and after; an empty number is 0. Refuses
// any other character and values above 2147483647. Returns 0 or -1.
int parse_unsigned_value(std::string_view text, int32_t& out);
// The same with an optional "+" or "-" (blanks allowed after it).
int parse_signed_value(std::string_view text, int32_t& out);
// Exactly 14 digits: year, month 1-12, day 1-31, hour 0-23, minute 0-59,
// second 0-59; the result in time base seconds. Returns 0 or -1.
int parse_batch_time(std::string_view text, uint32_t& out);

// Up to 20 flight numbers 0-99 separated by commas, blanks allowed around
// each number. Unused entries are -1.
enum class TrackListResult { Ok, Bad, Missing };
TrackListResult parse_track_list(std::string_view text, std::array<int32_t, kBatchTrackListMax>& out);

}  // namespace zk
