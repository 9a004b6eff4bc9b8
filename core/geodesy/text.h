// Parsers and printers of coordinate, number and time-of-day text.
//
// Every parser takes a std::string_view and never reads past its end. It
// returns 0 on success and a negative code on failure; on failure nothing is
// written to the outputs. "Blanks" are spaces and tabs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

enum class CoordAxis { Latitude, Longitude };

// Degree text: optional hemisphere mark (N n + / S s - for a latitude,
// E e + / W w - for a longitude), then "DDD.dddddd", "DDD MM.mmm" or
// "DDD MM SS.ss" ('.' or ','). Degrees at most 89 / 179, minutes and seconds
// below 60, only blanks after. Result in radians. -1 on any other text.
int parse_coord_text(std::string_view text, CoordAxis axis, double& radians);

// Hemisphere-prefixed degree field inside a line (waypoint files): the letter
// N/S or E/W (either case) is mandatory, degrees below 90 / 180. Result in
// signed degrees. Returns the offset just after the field (> 0), or -1.
int parse_coord_field(std::string_view text, CoordAxis axis, double& degrees);

// UTM zone with band, e.g. "32V" or " 32 v ": zone 1..60 (above 60: -1;
// 0 or no digit: -2), band B-H, J-N, P-X in either case (else -3), then only
// blanks (else -4). The band is returned in upper case.
int parse_zone_text(std::string_view text, int32_t& zone, char& band);

// Decimal number: optional sign, digits, optional '.' or ',' and fraction.
// -1: does not start with a sign or digit; -2: integer part beyond int32;
// -4: something other than blanks follows.
int parse_decimal_text(std::string_view text, double& value);

// NMEA-style "DDMM.mmm" immediately followed by the hemisphere letter
// (N/S or E/W), e.g. "4807.038N". The '.' is mandatory; the integer part is
// below 9000 (latitude) or 18000 (longitude). Result in signed radians.
int parse_ddmm_text(std::string_view text, CoordAxis axis, double& radians);

// "DDDMM.mmm" without hemisphere letter, '.' optional, integer part below
// 18000. Result in (non-negative) radians.
int parse_dddmm_text(std::string_view text, double& radians);

// "hhmmss" with an optional decimal fraction, integer part at most 235959.
// Whole seconds of the day (hh*3600 + mm*60 + ss) and the fraction [0, 1).
int parse_hhmmss_text(std::string_view text, int32_t& seconds_of_day, double& fraction);

// From hundredths of an arc-second: "N 47  05  30.25" / "E 008  10  01.00"
// (S and W for negative values). 8-bit text.
std::string format_dms_text(int32_t centiseconds, CoordAxis axis);

// From radians, with five decimals of the second: "N 47 05 30.25000" /
// "E 008 10 01.00000". A fraction that rounds up to 1 s carries into the
// seconds (and on into minutes and degrees) and prints as 00000.
std::string format_dms_fine_text(double radians, CoordAxis axis);

// Value of a hexadecimal digit (0-9, A-F, a-f), -1 for any other character.
int hex_digit_value(char c);

}  // namespace zk
