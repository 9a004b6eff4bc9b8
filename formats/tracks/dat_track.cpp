// The binary logbook format of earlier versions (.dat, read only): big-endian
// words, UTM positions, a sum check and an optional validation word.
#include <cerrno>
#include <new>
#include <string>

#include "core/geodesy/globe.h"
#include "core/app/boxes.h"
#include "formats/common/atomic_file.h"
#include "formats/tracks/track_readers.h"

namespace zk {

namespace {

// The validation word is the complement of all words up to the checksum, read as one base-2^32
// number and reduced modulo this constant.
constexpr uint64_t kValidationModulus = 1431655777;

// index counts 4-byte words, not bytes. Callers must already have checked that the buffer reaches
// that word.
uint32_t word_at(std::string_view b, std::size_t index) {
    const std::size_t at = index * 4;
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) | static_cast<uint8_t>(b[at + 3]);
}

}  // namespace

int read_dat_track(App& app, std::string_view bytes, TrackRead& out) {
    constexpr std::string_view kCaption = "Decoding track log file";
    out = TrackRead{};
    const auto fail = [&](std::string_view message) {
        error_box(app, message, kCaption);
        out.points.clear();
        return 0;
    };
    if (bytes.size() < 16) return fail("File header too small");
    if (bytes.size() % 4 != 0) return fail("File size not a multiple of 4");
    const std::size_t words = bytes.size() / 4;
    // Byte 4 is the first byte of word 1; when it is nonzero, each position carries a fourth,
    // altitude word.
    const bool altitudes = bytes[4] != 0;
    const uint64_t count = word_at(bytes, 2);
    if (count == 0) return fail("Zero track positions");
    const uint64_t per_position = altitudes ? 4 : 3;
    // The layout is 4 header words, the position words, a checksum word and an optional validation
    // word. For example, 10 positions with altitudes need 45 or 46 words.
    if (words != count * per_position + 5 && words != count * per_position + 6) {
        return fail("File size not consistent with track positions");
    }
    // Byte 12 is the high byte of word 3, whose top bit must be set.
    if ((static_cast<uint8_t>(bytes[12]) & 0x80) == 0) return fail("Bad DWORD number 4");
    const std::size_t checksum_index = static_cast<std::size_t>(count * per_position + 4);
    uint32_t sum = 0;
    uint64_t h = 0;
    // The sum of all words through the checksum wraps modulo 2^32 and must come to 0. The same
    // words feed h, one word at a time.
    for (std::size_t i = 0; i <= checksum_index; ++i) {
        const uint32_t w = word_at(bytes, i);
        sum += w;
        h = ((h << 32) + w) % kValidationModulus;
    }
    if (sum != 0) return fail("Checksum verification failed");
    // The validation word is checked only when the file has the extra sixth word.
    if (words == checksum_index + 2 && word_at(bytes, checksum_index + 1) != static_cast<uint32_t>(~h)) {
        return fail("Data validation failed");
    }
    UtmPosition utm;
    // Bytes 14 and 15, the low bytes of word 3, give the UTM zone and band shared by every
    // position.
    utm.zone = static_cast<uint8_t>(bytes[14]);
    utm.band = bytes[15];
    // A checksum only says the words arrived whole; positions off the globe
    // would give a logbook that no reader takes back.
    if (utm.zone < 1 || utm.zone > 60) return fail("Bad UTM zone " + std::to_string(utm.zone));
    try {
        out.points.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = 4 + i * per_position;
        TrackPoint& p = out.points[i];
        p.time = word_at(bytes, first);
        utm.easting = word_at(bytes, first + 1);
        utm.northing = word_at(bytes, first + 2);
        GeoPosition geo;
        if (!geo_from_utm_checked(utm, geo)) return fail("Bad UTM position " + std::to_string(i + 1));
        p.latitude = radians_to_semicircles(geo.latitude);
        p.longitude = radians_to_semicircles(geo.longitude);
        if (altitudes) {
            // The low 24 bits are a two's-complement value: bit 23 set fills the top byte, so
            // 0xFFFFFF becomes -1.
            const uint32_t raw = word_at(bytes, first + 3) & 0xFFFFFF;
            p.gps_altitude = static_cast<int32_t>(raw & 0x800000 ? raw | 0xFF000000U : raw);
        }
    }
    // count is known to be nonzero, so front exists. The assignment replaces any other flags with
    // the segment start.
    out.points.front().flags = kSegmentStart;
    return static_cast<int>(out.points.size());
}

int read_dat_named(App& app, std::string_view base, TrackRead& out) {
    constexpr std::string_view kCaption = "Reading .dat log file";
    out = TrackRead{};
    // The limit applies to the name before ".dat" is appended.
    if (base.size() > 256) {
        error_box(app, "File name too long", kCaption);
        return 0;
    }
    const std::string path = std::string(base) + ".dat";
    // Regular files only, never blocking on a FIFO, with the size limit.
    std::string bytes;
    const int error = read_whole_file(path, bytes);
    if (error == ENOMEM) {
        error_box(app, "Memory allocation error", kCaption);
        return 0;
    }
    if (error == EIO) {
        system_error_box(app, ".dat track log file read error", error);
        return 0;
    }
    if (error != 0) {
        system_error_box(app, "Error opening file", error);
        return 0;
    }
    if (bytes.empty()) {
        error_box(app, "File is empty", kCaption);
        return 0;
    }
    return read_dat_track(app, bytes, out);
}

}  // namespace zk
