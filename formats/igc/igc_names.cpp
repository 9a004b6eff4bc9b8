/*
 * Builds proposed IGC file names from a date, the logger codes and a flight number. The long form
 * uses decimal fields, and the short form uses one character each for year, month, day and flight.
 */
#include "formats/igc/igc_names.h"

#include <cstdio>

namespace zk {

// No range check is made: 35 gives 'Z', and larger values run past it.
char base36_digit(int n) { return n < 10 ? static_cast<char>('0' + n) : static_cast<char>('A' + (n - 10)); }

std::string igc_long_name(const SystemTime& date, std::string_view manufacturer, std::string_view logger_id,
                          int flight_number) {
    char prefix[40];
    // The year is unpadded, while month and day get two digits.
    std::snprintf(prefix, sizeof prefix, "%d-%02d-%02d-", date.year, date.month, date.day);
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "-%02d.igc", flight_number);
    std::string name = prefix;
    name.append(manufacturer);
    name.push_back('-');
    name.append(logger_id);
    name.append(suffix);
    return name;
}

std::string igc_short_name(const SystemTime& date, std::string_view logger_id, int flight_number) {
    std::string name;
    // Only the last digit of the year is kept, so 2024 gives '4'. Month 12 gives 'C' and day 31
    // gives 'V'.
    name.push_back(static_cast<char>('0' + date.year % 10));
    name.push_back(base36_digit(date.month));
    name.push_back(base36_digit(date.day));
    name.push_back('X');
    name.append(logger_id);
    name.push_back(base36_digit(flight_number));
    name.append(".igc");
    return name;
}

}  // namespace zk
