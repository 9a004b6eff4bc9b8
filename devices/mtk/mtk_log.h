// Decoding of an MTK logger's memory image (MTK's binary log format).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/track_point.h"

namespace zk::mtk {

inline constexpr std::size_t kSectorSize = 0x10000;
inline constexpr std::size_t kHeaderSize = 0x200;

struct LogParse {
    int error = 0;   // 0, kBadHeader or kBadData
    int detail = 0;  // for kBadData: 1 does not fit, 2 no '*', 3 checksum
};
inline constexpr int kBadHeader = 1;
inline constexpr int kBadData = 2;

// The positions of every record with a fix, in memory order; the first has
// the segment flag. On a fault the positions decoded so far stay in points.
LogParse parse_log_image(std::span<const uint8_t> image, std::vector<TrackPoint>& points);

// Bytes of a data record with these format bits (without '*' and checksum);
// sat_count is the satellite count of the record for bit 13.
std::size_t record_field_bytes(uint32_t format, unsigned sat_count);

}  // namespace zk::mtk
