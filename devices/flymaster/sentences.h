// The text side of the Flymaster protocol: fixed requests, composed sentences
// with their checksums, and the checks of the answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/waypoint.h"

namespace zk::flymaster {

inline constexpr std::string_view kProductRequest = "$PBRSNP,*21\r\n";
inline constexpr std::string_view kFlightListRequest = "$PFMDNL,LST,*72\r\n";
inline constexpr std::string_view kWaypointsRequest = "$PFMWPL,*3c\r\n";
inline constexpr std::string_view kPowerOffRequest = "$PFMOFF*14\r\n";

// sentence (from '$') + "*hh\r\n" with the XOR of everything after '$'.
std::string with_checksum(std::string_view sentence, bool upper_case = false);

// "$PFMDNL,yymmddhhmmss,*hh\r\n" for a flight listed with this start time.
std::string flight_request(uint32_t start_time);

// The line after '$' up to CR: "body*hh" with the XOR of body, either case,
// nothing after the two digits. 0 good, else the waypoint error type: 1 bad
// hexadecimal digit, 2 characters after the checksum, 3 mismatch, 4 no '*'.
int check_body_checksum(std::string_view line, std::string_view& body);

struct ProductAnswer {
    std::string product_name;      // at most 40
    std::string serial_number;     // at most 50
    std::string software_version;  // at most 10
};
// A $PBRSNP answer line without the '$'; false when it is none.
bool parse_product_answer(std::string_view line, ProductAnswer& answer);

struct FlightListEntry {
    int count = 0;
    int number = 0;
    uint32_t start = 0;
    uint32_t duration = 0;
};
// One "$PFMLST,count,number,dd.mm.yy,hh:mm:ss,hh:mm:ss*hh" line; nullptr on
// success, else the message for the "Read GPS track data" box.
const char* parse_flight_list_line(std::string_view line, FlightListEntry& entry);

struct WaypointLine {
    double latitude = 0.0;   // degrees, south negative
    double longitude = 0.0;  // degrees, west negative
    double altitude = 0.0;   // metres
    std::string name;
    bool airfield = false;
};
// The characters after "$PFMWPL," up to CR. 0 on success, else the format
// error number (1..11) of "E302 Format error %".
int parse_waypoint_line(std::string_view rest, WaypointLine& waypoint);
// The stored waypoint; time is the time of the step's start.
Waypoint to_waypoint(const WaypointLine& line, uint32_t time);

// The 16-character name field of an upload: the comment's first 16 characters, padded.
std::string upload_name_field(const Waypoint& waypoint);
// "$PFMWPR,DDMM.mmm,N,DDDMM.mmm,E,,name,alt[,1]*HH\r\n".
std::string waypoint_upload_sentence(const Waypoint& waypoint);
// The answer after "$PFMWPR," up to CR: 0 good, else the error type (1..7).
int check_waypoint_answer(std::string_view rest, std::string_view name_field, std::string_view software_version);

// Runs of blanks become one blank.
std::string collapse_blanks(std::string_view text);

}  // namespace zk::flymaster
