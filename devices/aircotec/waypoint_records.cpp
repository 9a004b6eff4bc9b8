/*
 * Converts Aircotec waypoints to and from the 31-byte binary record and parses the text waypoint
 * line. The record holds "@@WP", a big-endian altitude, an 11-byte name, 24-bit little-endian
 * signed latitude and longitude, and an XOR checksum of bytes 2..27 in byte 28. Encoding and
 * decoding use the same byte positions and checksum span, and their coordinate factors are
 * inverses of each other. A text line is split on blanks into 13 fields, and its degrees, minutes
 * and seconds become semicircles.
 */
#include "devices/aircotec/waypoint_records.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/geodesy/units.h"

namespace zk::aircotec {

namespace {

// Sign-extends a 24-bit two's-complement value: 0xFFFFFF becomes -1, while 0x7FFFFF stays 8388607.
int32_t signed24(uint32_t v) { return (v & 0x800000U) != 0 ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v); }

// Fixed-width name fields are padded with blanks or NULs, and both are stripped.
std::string_view trim_right(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

// An unsigned decimal, optionally with a fraction after '.'; false when none.
bool unsigned_number(std::string_view text, double& value) {
    if (text.empty()) return false;
    value = 0.0;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    // A leading digit is required, so ".5" is rejected; "12." is accepted as 12, and any other
    // trailing character fails the final check.
    if (i == 0) return false;
    if (i < text.size() && text[i] == '.') {
        double weight = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, weight *= 0.1) value += (text[i] - '0') * weight;
    }
    return i == text.size();
}

bool signed_integer(std::string_view text, int& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // At most 9 digits keeps value * 10 within int, since 999,999,999 still fits.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
}

// Splits on each single blank, so two blanks in a row give an empty field, which then fails number
// parsing. An empty line gives one empty field.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = line.find(' ', from);
        fields.push_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return fields;
        from = at + 1;
    }
}

// Degrees, minutes and seconds to arc-seconds; false out of range.
bool dms(std::string_view d, std::string_view m, std::string_view s, double degree_limit, double& seconds) {
    double degrees = 0, minutes = 0, secs = 0;
    if (!unsigned_number(d, degrees) || !unsigned_number(m, minutes) || !unsigned_number(s, secs)) return false;
    // The limit is exclusive, so a latitude of exactly 90 degrees is rejected.
    if (degrees >= degree_limit || minutes >= 60 || secs >= 60) return false;
    seconds = degrees * 3600 + minutes * 60 + secs;
    return true;
}

}  // namespace

// The checksum is checked before the tag, so a record with both faults returns 2. Otherwise the
// first wrong byte of "@@WP" returns 3 for byte 0 through 6 for byte 3.
int decode_waypoint_record(std::span<const uint8_t, kRecordSize> r, uint32_t now, Waypoint& waypoint) {
    uint8_t sum = 0;
    for (std::size_t i = 2; i <= 27; ++i) sum ^= r[i];
    if (sum != r[28]) return 2;
    const char* const magic = "@@WP";
    for (int i = 0; i < 4; ++i) {
        if (r[static_cast<std::size_t>(i)] != static_cast<uint8_t>(magic[i])) return 3 + i;
    }
    waypoint = Waypoint{};
    // This is an unsigned big-endian altitude in 0..65535, and it matches the clamping in encode.
    waypoint.altitude = r[5] << 8 | r[6];
    // The 11 name bytes are bytes 7..17; the identifier is their first 6 bytes and the comment all
    // 11, each trimmed separately.
    const std::string_view name(reinterpret_cast<const char*>(r.data()) + 7, 11);
    waypoint.set_id(trim_right(name.substr(0, 6)));
    waypoint.set_comment(trim_right(name));
    const int32_t lat = signed24(static_cast<uint32_t>(r[22] | r[23] << 8 | r[24] << 16));
    const int32_t lon = signed24(static_cast<uint32_t>(r[25] | r[26] << 8 | r[27] << 16));
    waypoint.latitude = static_cast<int32_t>(std::lround(lat * 1988.410785185));
    waypoint.longitude = static_cast<int32_t>(std::lround(lon * 1988.410785185));
    waypoint.time = now;
    waypoint.type = 0;
    return 0;
}

// The bytes at 4 and 18..21 are fixed, the same for every waypoint.
std::array<uint8_t, kRecordSize> encode_waypoint_record(const Waypoint& w) {
    std::array<uint8_t, kRecordSize> r{};
    r[0] = '@';
    r[1] = '@';
    r[2] = 'W';
    r[3] = 'P';
    r[4] = 0x81;
    // Clamps to the 16-bit field, so -20 is stored as 0 and 70000 as 65535.
    const int altitude = w.altitude < 0 ? 0 : (w.altitude > 0xFFFF ? 0xFFFF : w.altitude);
    r[5] = static_cast<uint8_t>(altitude >> 8);
    r[6] = static_cast<uint8_t>(altitude & 0xFF);
    std::string name(w.id_text());
    // Shorter identifiers are padded with blanks, and longer ones are cut at 11 bytes.
    name.resize(11, ' ');
    for (std::size_t i = 0; i < 11; ++i) r[7 + i] = static_cast<uint8_t>(name[i]);
    r[18] = 'N';
    r[19] = 'O';
    r[20] = 6;
    r[21] = 0;
    // A negative result wraps to two's complement in the uint32_t, and only its low three bytes
    // are written, so signed24 in decode restores the sign.
    const auto lat = static_cast<uint32_t>(std::lround(w.latitude * 0.0005029141902924));
    const auto lon = static_cast<uint32_t>(std::lround(w.longitude * 0.0005029141902924));
    for (int i = 0; i < 3; ++i) {
        r[22 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(lat >> (8 * i));
        r[25 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(lon >> (8 * i));
    }
    // The checksum is computed only after every field byte is set, and the record then ends with
    // CR LF.
    uint8_t sum = 0;
    for (std::size_t i = 2; i <= 27; ++i) sum ^= r[i];
    r[28] = sum;
    r[29] = '\r';
    r[30] = '\n';
    return r;
}

bool parse_text_waypoint(std::string_view line, uint32_t now, Waypoint& waypoint) {
    const std::vector<std::string_view> f = fields_of(line);
    // Expected fields: 0 the identifier, 2 "TPT", 3 N/S, 4..6 latitude d m s, 7 E/W, 8..10
    // longitude d m s, 11 altitude, 12 "m".
    if (f.size() != 13 || f[2] != "TPT" || f[12] != "m") return false;
    if (f[3] != "N" && f[3] != "S") return false;
    if (f[7] != "E" && f[7] != "W") return false;
    double lat = 0, lon = 0;
    int altitude = 0;
    if (!dms(f[4], f[5], f[6], 90, lat) || !dms(f[8], f[9], f[10], 180, lon) || !signed_integer(f[11], altitude)) {
        return false;
    }
    std::string_view id = f[0].substr(0, 6);
    while (!id.empty() && id.back() == '_') id.remove_suffix(1);
    if (id.empty()) return false;
    waypoint = Waypoint{};
    waypoint.set_id(id);
    // Scales the arc-seconds from dms for radians_to_semicircles; south and west become negative.
    waypoint.latitude = radians_to_semicircles((f[3] == "S" ? -lat : lat) * 4.848136811095e-6);
    waypoint.longitude = radians_to_semicircles((f[7] == "W" ? -lon : lon) * 4.848136811095e-6);
    // A negative altitude is stored as 0.
    waypoint.altitude = altitude < 0 ? 0 : altitude;
    waypoint.time = now;
    waypoint.type = 0;
    return true;
}

}  // namespace zk::aircotec
