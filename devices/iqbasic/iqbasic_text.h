// The texts of the IQ Basic protocol: parameter answers, flight list lines,
// waypoint lines and the waypoint upload text. Pure functions, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/waypoint.h"

namespace zk::iqbasic {

enum class ParameterResult { Ok, WrongPrefix, BadNumber };

// An answer "RPA_nn_<hex>": prefix is the 7 characters expected; the hex text
// is a little-endian number written as byte pairs (lowest byte first).
ParameterResult parse_parameter(std::string_view answer, std::string_view prefix, uint32_t& value);

// "%d.%d.%02d" of a software version number.
std::string version_text(uint32_t version);

struct FlightListEntry {
    int number = 0;        // the instrument's flight number
    uint32_t start = 0;    // seconds since 1989-12-31
    uint32_t duration = 0; // seconds
};

// "number;yy.mm.dd;h:m:s;unused;h:m:s"; false for a line to ignore.
bool parse_flight_list_line(std::string_view line, FlightListEntry& entry);

// True for "No Data" and "Done" (either case, blanks around ignored).
bool is_list_end(std::string_view line);

struct WaypointLine {
    std::string name;       // as sent, at most 40 characters
    std::string collapsed;  // runs of blanks as one, ends trimmed
    double latitude = 0;    // radians
    double longitude = 0;
    double altitude = 0;    // metres
};

// "name;latitude;longitude[;altitude]". Returns 0, or the error number: 1 empty
// name, 2 too few fields, 3 bad altitude, 4 bad latitude, 5 bad longitude.
int parse_waypoint_line(std::string_view line, WaypointLine& out);

// "N 46'12.345" style coordinate; false when malformed.
bool parse_coordinate(std::string_view text, bool latitude, double& radians);

// The waypoint identifier: the first characters of the name up to 6, stopping
// at a blank, in upper case.
std::string identifier_from_name(std::string_view name);

// "ACT_32_00\r\n" and the waypoint line, both with CR LF.
std::string waypoint_upload_text(const Waypoint& waypoint);

}  // namespace zk::iqbasic
