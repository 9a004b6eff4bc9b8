// Small text helpers shared by the track and waypoint file readers and writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/geodesy/units.h"

namespace zk {

// Semicircles of degrees (2^31 = 180 degrees); rounding half away from zero,
// saturating at the ends of the range. The other way: semicircles_to_degrees.
int32_t degrees_to_semicircles(double degrees);

// Splits text into lines at LF, dropping a CR before it; a last line without
// LF counts, an empty last piece after a final LF does not.
std::vector<std::string_view> split_lines(std::string_view text);

// Splits at every separator (no quoting).
std::vector<std::string_view> split_fields(std::string_view line, char separator);

std::string_view trim_blanks(std::string_view text);
bool starts_with_text(std::string_view text, std::string_view prefix);

// A decimal number ('.' or ',' as mark, optional sign, blanks around).
bool parse_number(std::string_view text, double& value);
// A whole number (optional sign, blanks around).
bool parse_whole(std::string_view text, int64_t& value);

// "%.Nf" in the C locale.
std::string fixed(double value, int decimals);

// Round half away from zero.
int64_t round_half_away(double value);

// Three-letter month names, lower ("jan") and upper case ("JAN"); month 1..12.
std::string_view month_lower(int month);
std::string_view month_upper(int month);

}  // namespace zk
