// The fields of an instrument's flight list line, as the Flytec and Flymaster
// families write them: a count or number, "dd.mm.yy" and "hh:mm:ss".
#pragma once

#include <string_view>

#include "core/model/system_time.h"

namespace zk {

// "dd.mm.yy" (year 2000 + yy, real calendar days); false when invalid.
bool parse_list_date(std::string_view text, SystemTime& date);
// "hh:mm:ss", blanks allowed around each number; false when invalid.
bool parse_list_time(std::string_view text, int& hours, int& minutes, int& seconds);
// A decimal number (at most nine digits) with blanks allowed around it;
// false when none.
bool parse_list_number(std::string_view text, int& value);

}  // namespace zk
