// File names of the KML writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

// Longest path the KML writers accept.
inline constexpr std::size_t kMaxKmlPath = 256;

// "%d-%02d-%02d_%02d-%02d" of a time (year, month, day, hour, minute).
std::string kml_proposed_name(uint32_t time);

// The name with ".kml" appended when its last component has no extension.
std::string with_kml_extension(std::string_view path);

}  // namespace zk
