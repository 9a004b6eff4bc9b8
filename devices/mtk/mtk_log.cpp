/*
 * Decodes an MTK logger's memory image into track points, one 0x10000-byte sector at a time. Each
 * sector starts with a 0x200-byte header holding a record count and the format bits. Records
 * follow, each made of the fields selected by the format bits, then '*' and an XOR checksum. A
 * 16-byte special record can change the format partway through a sector. Records are decoded and
 * checked even when they are not kept; the kept ones become points with times, semicircle
 * coordinates and altitude in tenths.
 */
#include "devices/mtk/mtk_log.h"

#include <cmath>
#include <cstring>

#include "core/geodesy/units.h"

namespace zk::mtk {

namespace {

constexpr int64_t kUnixToTimeBase = 631065600;  // 1970-01-01 to 1989-12-31
// A sector with count 0xFFFF is still open; its records run until the first unwritten word.
constexpr uint32_t kUnwritten = 0xFFFFFFFF;
constexpr uint16_t kOpenSector = 0xFFFF;
constexpr unsigned kMaxSatellites = 32;

// Sizes of the fields by format bit; bit 13 (satellite list) is sized apart.
constexpr std::size_t kFieldBytes[20] = {4, 2, 8, 8, 4, 4, 4, 2, 4, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 8};
constexpr uint32_t kSatelliteBit = 1U << 13;

template <typename T>
T get(std::span<const uint8_t> bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));  // the log is little-endian, like this machine
    return value;
}

// The marker word at 506 must hold one of two accepted values.
bool header_ok(std::span<const uint8_t> h) {
    if (get<uint16_t>(h, 10) != 0 || get<uint16_t>(h, 14) != 0 || get<uint16_t>(h, 18) != 0) return false;
    const uint16_t marker = get<uint16_t>(h, 506);
    if (marker != 0x3F2A && marker != 0x7F2A) return false;
    return h[508] == 0xBB && h[509] == 0xBB && h[510] == 0xBB && h[511] == 0xBB;
}

// A special record is seven 0xAA bytes, a type byte at 7, a four-byte value at 8 and four 0xBB
// bytes.
bool special_record(std::span<const uint8_t> bytes, std::size_t at) {
    if (at + 16 > bytes.size()) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (bytes[at + i] != 0xAA) return false;
    }
    return bytes[at + 12] == 0xBB && bytes[at + 13] == 0xBB && bytes[at + 14] == 0xBB && bytes[at + 15] == 0xBB;
}

// Each satellite entry is 4 bytes plus 2 for each of bits 14–16 that is set. Those bits size the
// entries, not the record, so record_field_bytes skips them.
std::size_t satellite_entry_bytes(uint32_t format) {
    std::size_t n = 4;
    for (const int bit : {14, 15, 16}) n += (format >> bit) & 1U ? 2 : 0;
    return n;
}

}  // namespace

// Format 0x1F gives 4+2+8+8+4 = 26 bytes. Adding bit 13 and bit 14 with 5 satellites adds 5*6 =
// 30; with zero satellites the list still takes 4 bytes.
std::size_t record_field_bytes(uint32_t format, unsigned sat_count) {
    std::size_t n = 0;
    for (int bit = 0; bit < 20; ++bit) {
        if (((format >> bit) & 1U) == 0) continue;
        if (bit == 13) {
            n += sat_count == 0 ? 4 : sat_count * satellite_entry_bytes(format);
        } else if (bit < 14 || bit > 16) {
            n += kFieldBytes[bit];
        }
    }
    return n;
}

LogParse parse_log_image(std::span<const uint8_t> image, std::vector<TrackPoint>& points) {
    for (std::size_t base = 0; base + kSectorSize <= image.size(); base += kSectorSize) {
        const std::span<const uint8_t> sector = image.subspan(base, kSectorSize);
        const uint16_t count = get<uint16_t>(sector, 0);
        // A sector whose count is zero holds nothing and is skipped without checking its header.
        if (count == 0) continue;
        if (!header_ok(sector)) return {kBadHeader, 0};
        uint32_t format = get<uint32_t>(sector, 2);
        const bool open = count == kOpenSector;
        std::size_t at = kHeaderSize;
        unsigned records = 0;
        while (open || records < count) {
            if (open && (at + 4 > sector.size() || get<uint32_t>(sector, at) == kUnwritten)) break;
            if (special_record(sector, at)) {
                // Only a type-2 special record changes the format; every special record is skipped
                // whole.
                if (sector[at + 7] == 2) format = get<uint32_t>(sector, at + 8);
                at += 16;
                continue;
            }
            // The satellite count sits in the second half of the list's first word.
            unsigned sats = 0;
            if ((format & kSatelliteBit) != 0) {
                // The list's offset is the size of the fields below bit 13, found by masking bit
                // 13 and above.
                const std::size_t before = record_field_bytes(format & (kSatelliteBit - 1), 0);
                if (at + before + 4 > sector.size()) return {kBadData, 1};
                sats = get<uint16_t>(sector, at + before + 2);
                if (sats > kMaxSatellites) return {kBadData, 1};
            }
            const std::size_t size = record_field_bytes(format, sats);
            // A zero size would keep at from moving, so it is rejected along with a record that
            // runs past the sector.
            if (size == 0 || at + size + 2 > sector.size()) return {kBadData, 1};
            if (sector[at + size] != '*') return {kBadData, 2};
            uint8_t sum = 0;
            // The checksum is the XOR of the record's field bytes and must equal the byte after
            // '*'.
            for (std::size_t i = at; i < at + size; ++i) sum ^= sector[i];
            if (sum != sector[at + size + 1]) return {kBadData, 3};

            // Fields in bit order: time, validity, latitude, longitude, height first.
            std::size_t field = at;
            uint32_t unix_time = 0;
            uint16_t valid = 0;
            double latitude = 0.0;
            double longitude = 0.0;
            float height = 0.0F;
            if (format & 1U) { unix_time = get<uint32_t>(sector, field); field += 4; }
            if (format & 2U) { valid = get<uint16_t>(sector, field); field += 2; }
            if (format & 4U) { latitude = get<double>(sector, field); field += 8; }
            if (format & 8U) { longitude = get<double>(sector, field); field += 8; }
            if (format & 16U) { height = get<float>(sector, field); }
            // at advances before the filter below, so rejected records are still consumed and
            // counted.
            at += size + 2;
            ++records;
            if ((valid & 1U) != 0 || !std::isfinite(latitude) || !std::isfinite(longitude) ||
                std::fabs(latitude) > 90.0 || std::fabs(longitude) > 180.0) {
                continue;
            }
            TrackPoint p;
            // Only the first point kept from the whole image is flagged as a segment start.
            p.flags = points.empty() ? kSegmentStart : 0;
            // Unix time 631065600 + 100 becomes 100.
            p.time = static_cast<uint32_t>(static_cast<int64_t>(unix_time) - kUnixToTimeBase);
            p.latitude = radians_to_semicircles(latitude * kDegreesToRadians);
            p.longitude = radians_to_semicircles(longitude * kDegreesToRadians);
            // Height is kept in tenths: 123.44 becomes 1234.
            p.gps_altitude = std::isfinite(height) ? static_cast<int32_t>(std::lround(height * 10.0)) : 0;
            points.push_back(p);
        }
    }
    return {};
}

}  // namespace zk::mtk
