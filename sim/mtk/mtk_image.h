// The log memory of an MTK logger in MTK's binary log format, built from a
// served flight: sectors of 64 KB, each with a 512-byte header, records of
// time, fix validity, latitude, longitude and height.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/served_flight.h"

namespace zk::sim {

inline constexpr std::size_t kMtkSectorSize = 0x10000;
inline constexpr std::size_t kMtkHeaderSize = 0x200;
inline constexpr uint32_t kMtkFormat = 0x1F;  // time, valid, latitude, longitude, height
inline constexpr std::size_t kMtkRecordSize = 4 + 2 + 8 + 8 + 4 + 2;

struct MtkImage {
    std::vector<uint8_t> bytes;  // whole sectors, unwritten memory 0xFF
    std::size_t used = 0;        // bytes written
};

// Invalid fixes are written with the no-fix bit. The last sector is left open
// (record count 0xFFFF) unless records_per_sector fills it exactly.
MtkImage make_mtk_image(const std::vector<ServedFix>& fixes);

// Faults: the checksum of record `record` of sector `sector` goes wrong, or
// the sector's header marker is damaged.
void corrupt_mtk_record(MtkImage& image, std::size_t sector, std::size_t record);
void corrupt_mtk_header(MtkImage& image, std::size_t sector);

}  // namespace zk::sim
