/*
 * Lays a list of fixes out as MTK log memory. make_mtk_image fills whole 64 KB sectors with 0xFF,
 * writes each sector's header through write_header, and packs 28-byte records after it. The
 * corrupt_ functions then damage single bytes of an image already built.
 */
#include "sim/mtk/mtk_image.h"

#include <algorithm>
#include <cstring>

namespace zk::sim {

namespace {

// (65536 - 512) / 28 = 2322 records fit in a sector; the leftover bytes stay 0xFF.
constexpr std::size_t kRecordsPerSector = (kMtkSectorSize - kMtkHeaderSize) / kMtkRecordSize;

template <typename T>
void put(std::vector<uint8_t>& out, std::size_t at, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // the log is little-endian, like this machine
    std::copy(raw, raw + sizeof(T), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void write_header(std::vector<uint8_t>& out, std::size_t sector, uint16_t count) {
    const std::size_t at = sector * kMtkSectorSize;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at),
              out.begin() + static_cast<std::ptrdiff_t>(at + kMtkHeaderSize), 0xFF);
    put<uint16_t>(out, at, count);
    put<uint32_t>(out, at + 2, kMtkFormat);
    put<uint16_t>(out, at + 6, 0x0002);     // mode
    put<uint32_t>(out, at + 8, 50);         // period (1/10 s)
    put<uint32_t>(out, at + 12, 0);         // distance
    put<uint32_t>(out, at + 16, 0);         // speed
    // Bytes 506 to 511 hold '*', 0x3F and four 0xBB; corrupt_mtk_header overwrites the 0x3F byte.
    out[at + 506] = '*';
    out[at + 507] = 0x3F;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at + 508),
              out.begin() + static_cast<std::ptrdiff_t>(at + 512), 0xBB);
}

}  // namespace

MtkImage make_mtk_image(const std::vector<ServedFix>& fixes) {
    MtkImage image;
    // At least one sector even for no fixes. 5000 fixes need 3 sectors holding 2322, 2322 and 356,
    // and the last header says 0xFFFF; an empty list leaves one open header and used = 512.
    const std::size_t sectors = std::max<std::size_t>(1, (fixes.size() + kRecordsPerSector - 1) / kRecordsPerSector);
    image.bytes.assign(sectors * kMtkSectorSize, 0xFF);
    for (std::size_t s = 0; s < sectors; ++s) {
        const std::size_t first = s * kRecordsPerSector;
        const std::size_t n = std::min(kRecordsPerSector, fixes.size() - std::min(fixes.size(), first));
        write_header(image.bytes, s, n == kRecordsPerSector ? static_cast<uint16_t>(n) : 0xFFFF);
        std::size_t at = s * kMtkSectorSize + kMtkHeaderSize;
        for (std::size_t i = 0; i < n; ++i) {
            const ServedFix& fix = fixes[first + i];
            const std::size_t start = at;
            put<uint32_t>(image.bytes, at, static_cast<uint32_t>(fix.unix_time));
            put<uint16_t>(image.bytes, at + 4, fix.valid ? 0x0002 : 0x0001);
            put<double>(image.bytes, at + 6, fix.latitude_degrees());
            put<double>(image.bytes, at + 14, fix.longitude_degrees());
            put<float>(image.bytes, at + 22, static_cast<float>(fix.gps_altitude_m));
            uint8_t sum = 0;
            // The checksum is the XOR of the record's first 26 bytes, stored after a '*'.
            for (std::size_t k = start; k < start + 26; ++k) sum ^= image.bytes[k];
            image.bytes[at + 26] = '*';
            image.bytes[at + 27] = sum;
            at += kMtkRecordSize;
        }
        // Ends as the offset after the last sector's records: 2 * 65536 + 512 + 356 * 28 = 141552
        // for 5000 fixes.
        image.used = at;
    }
    return image;
}

void corrupt_mtk_record(MtkImage& image, std::size_t sector, std::size_t record) {
    // Byte 27 is the record's checksum; offsets past the image are ignored.
    const std::size_t at = sector * kMtkSectorSize + kMtkHeaderSize + record * kMtkRecordSize + 27;
    if (at < image.bytes.size()) image.bytes[at] ^= 0x5A;
}

void corrupt_mtk_header(MtkImage& image, std::size_t sector) {
    const std::size_t at = sector * kMtkSectorSize + 507;
    if (at < image.bytes.size()) image.bytes[at] = 0x1F;
}

}  // namespace zk::sim
