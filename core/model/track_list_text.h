// Texts of an instrument's track list: the dialog rows and caption, and the
// flight list that a batch FLIGHTLIST job prints.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zk {

// "Track List (%s, %s)" with the port name and the instrument name.
std::string track_list_caption(std::string_view port_name, std::string_view instrument_name);

// "%02d   %d-%02d-%02d   %02d:%02d:%02d   %d:%02d:%02d": number from 1, start
// date and time, duration h:mm:ss.
std::string track_list_row_text(int number, uint32_t start, uint32_t duration);

// "Flightlist:\n" and one "%02d.%02d.%02d,%02d:%02d:%02d,%d:%02d:%02d\n" line
// (year, month, day, start time, duration) per entry whose start is not 0.
std::string flight_list_text(std::span<const uint32_t> starts, std::span<const uint32_t> durations);

}  // namespace zk
