/*
 * Converts Garmin waypoint and track point records between packet data and the program's Waypoint
 * and TrackPoint. Little-endian helpers read and write 16-bit, 32-bit and float values at byte
 * offsets. The kLayouts table gives, for each waypoint type, its fixed size and where its
 * position, altitude, texts and symbol lie, and decode_waypoint and encode_waypoint both work from
 * it. Incoming text is upper-cased and stripped of trailing blanks. Outgoing text is upper-cased
 * and limited to letters, digits, blank and hyphen. keep_track_point drops decoded points that lie
 * off the globe without losing their segment starts.
 */
#include "devices/garmin/records.h"

#include <cmath>
#include <cstring>

#include "core/geodesy/globe.h"

namespace zk::garmin {

namespace {

// In both directions this symbol and only this one means Waypoint type 1. Every other waypoint is
// sent with kDefaultSymbol.
constexpr uint16_t kAirfieldSymbol = 16384;
constexpr uint16_t kDefaultSymbol = 18;

// Least significant byte first. The caller must make sure at + 3 lies inside d.
uint32_t get32(std::span<const uint8_t> d, std::size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
uint16_t get16(std::span<const uint8_t> d, std::size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}
// memcpy reinterprets the four bytes as a float without breaking strict aliasing.
float get_float(std::span<const uint8_t> d, std::size_t at) {
    const uint32_t bits = get32(d, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
void put32(std::vector<uint8_t>& d, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& d, std::size_t at, uint16_t v) {
    d[at] = static_cast<uint8_t>(v & 0xFF);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put_float(std::vector<uint8_t>& d, std::size_t at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(d, at, bits);
}

// Folds ASCII letters only. Any other byte passes unchanged.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool alnum_upper(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Folded to upper case and cut after the last non-blank character.
std::string received_text(const char* text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < limit && text[i] != '\0'; ++i) out += fold(text[i]);
    // Trailing blanks are cut, and empty or all-blank text gives an empty string. Example: "ab  "
    // becomes "AB".
    const std::size_t end = out.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

std::string fixed_field(std::span<const uint8_t> d, std::size_t at, std::size_t n) {
    // The field is copied into a string of n bytes and then read up to its first zero, so a field
    // with no terminator uses all n bytes.
    std::string raw(n, '\0');
    std::memcpy(raw.data(), d.data() + at, n);
    return received_text(raw.c_str(), n);
}

// The zero-terminated text at at, never reading past the data.
std::string string_at(std::span<const uint8_t> d, std::size_t& at, std::size_t limit) {
    // at always moves past the whole string and its terminator, even when limit cuts the text, so
    // the next call starts at the next string.
    std::string raw;
    while (at < d.size() && d[at] != 0) raw += static_cast<char>(d[at++]);
    if (at < d.size()) ++at;  // the terminator
    return received_text(raw.c_str(), limit);
}

// size is the shortest data decode accepts and the length encode writes before any Strings texts.
// For Strings types the id and comment follow at size.
struct WaypointLayout {
    uint16_t type;
    std::size_t size;  // received at least / sent (fixed part)
    std::size_t position;
    // Float is a 4-byte float in metres and Word is a signed 16-bit value. None means the type
    // carries no altitude.
    enum { None, Float, Word } altitude;
    std::size_t altitude_at;
    // Fixed keeps the id at bytes 0-5 and the comment at 18-57. D150 moves the comment to 75.
    // Strings means zero-terminated id and comment after the fixed part.
    enum { Fixed, Strings, D150 } texts;
    // Word62, Word4 and Word124 give the symbol's offset. Byte18 writes a single byte 18 at offset
    // 62 on encode and is ignored on decode. Zero and NoSymbol carry no symbol.
    enum { NoSymbol, Byte18, Word62, Zero, Word4, Word124 } symbol;
};

constexpr WaypointLayout kLayouts[] = {
    {100, 58, 6, WaypointLayout::None, 0, WaypointLayout::Fixed, WaypointLayout::NoSymbol},
    {101, 63, 6, WaypointLayout::None, 0, WaypointLayout::Fixed, WaypointLayout::Byte18},
    {102, 64, 6, WaypointLayout::None, 0, WaypointLayout::Fixed, WaypointLayout::Word62},
    {103, 60, 6, WaypointLayout::None, 0, WaypointLayout::Fixed, WaypointLayout::Zero},
    {104, 65, 6, WaypointLayout::None, 0, WaypointLayout::Fixed, WaypointLayout::Word62},
    {107, 65, 6, WaypointLayout::None, 0, WaypointLayout::Fixed, WaypointLayout::Zero},
    {108, 48, 24, WaypointLayout::Float, 32, WaypointLayout::Strings, WaypointLayout::Word4},
    {109, 52, 24, WaypointLayout::Float, 32, WaypointLayout::Strings, WaypointLayout::Word4},
    {110, 62, 24, WaypointLayout::Float, 32, WaypointLayout::Strings, WaypointLayout::Word4},
    {150, 115, 9, WaypointLayout::Word, 17, WaypointLayout::D150, WaypointLayout::NoSymbol},
    {151, 124, 6, WaypointLayout::Word, 118, WaypointLayout::Fixed, WaypointLayout::NoSymbol},
    {152, 124, 6, WaypointLayout::Word, 118, WaypointLayout::Fixed, WaypointLayout::NoSymbol},
    {154, 126, 6, WaypointLayout::Word, 118, WaypointLayout::Fixed, WaypointLayout::Word124},
    {155, 127, 6, WaypointLayout::Word, 118, WaypointLayout::Fixed, WaypointLayout::Word124},
};

// Returns nullptr for a type without a layout, which decode returns -1 for and encode an empty
// vector.
const WaypointLayout* layout_of(uint16_t type) {
    for (const WaypointLayout& l : kLayouts) {
        if (l.type == type) return &l;
    }
    return nullptr;
}

// The shortest record accepted for each track point type. 0 marks an unsupported type.
std::size_t track_point_min_size(uint16_t type) {
    switch (type) {
    case 300: return 13;
    case 301: return 21;
    case 302: return 25;
    case 303: return 17;
    case 304: return 23;
    default: return 0;
    }
}

}  // namespace

// Returns false for an unknown type or for data that is too short. Otherwise point is reset and
// then filled.
bool decode_track_point(uint16_t type, std::span<const uint8_t> data, TrackPoint& point) {
    const std::size_t need = track_point_min_size(type);
    if (need == 0 || data.size() < need) return false;
    point = TrackPoint{};
    point.latitude = static_cast<int32_t>(get32(data, 0));
    point.longitude = static_cast<int32_t>(get32(data, 4));
    point.time = get32(data, 8);
    // Both all-ones time values are read as no time and stored as 0.
    if (point.time == 0xFFFFFFFFU || point.time == 0x7FFFFFFFU) point.time = 0;
    // Type 300 has no altitude. The other types carry a float at byte 12, stored in decimetres:
    // 123.45 m becomes 1234.5, which lround makes 1235. The ±2e9 bound keeps the result inside
    // int32.
    if (type != 300) {
        const float altitude = get_float(data, 12);
        // Above 1e10 is the receiver's "no altitude" (NaN too: it is no altitude).
        const double dm = static_cast<double>(altitude) * 10.0;
        // Above 1e10 is the receiver's "no altitude"; what no decimetre count can hold is none either.
        if (std::isfinite(dm) && altitude <= 1.0e10F && dm > -2.0e9 && dm < 2.0e9) {
            point.gps_altitude = static_cast<int32_t>(std::lround(dm));
        }
    }
    // Depth is copied as raw bytes from offset 16.
    if (type == 301 || type == 302) std::memcpy(&point.depth, data.data() + 16, sizeof point.depth);
    std::size_t new_track_at = 0;
    if (type == 300) new_track_at = 12;
    if (type == 301) new_track_at = 20;
    if (type == 302) new_track_at = 24;
    // A nonzero new-track byte at 12, 20 or 24 (types 300, 301, 302) marks a segment start. Types
    // 303 and 304 leave flags unset.
    if (new_track_at != 0 && data[new_track_at] != 0) point.flags = kSegmentStart;
    return true;
}

// Only the position is written, and the rest stays zero. Any type other than 300 or 301 gets the
// 25-byte size.
std::vector<uint8_t> encode_upload_point(uint16_t type, int32_t latitude, int32_t longitude) {
    const std::size_t size = type == 300 ? 13 : type == 301 ? 21 : 25;
    std::vector<uint8_t> d(size, 0);
    put32(d, 0, static_cast<uint32_t>(latitude));
    put32(d, 4, static_cast<uint32_t>(longitude));
    return d;
}

// Layout: display flag 1, colour 0, the name cut to 50 bytes, then a zero terminator.
std::vector<uint8_t> encode_track_header(const std::string& name) {
    const std::string cut = name.substr(0, 50);
    std::vector<uint8_t> d;
    d.reserve(cut.size() + 3);
    d.push_back(1);  // display
    d.push_back(0);  // colour
    d.insert(d.end(), cut.begin(), cut.end());
    d.push_back(0);
    return d;
}

// Returns -1 for a type without a layout, a packet id other than 35 (Pid_Wpt_Data) or data shorter
// than the layout. It returns -2 when a D109 or D110 record lacks the marker bytes that
// encode_waypoint writes, and 0 once w is filled.
int decode_waypoint(uint16_t type, uint16_t packet_id, std::span<const uint8_t> data, uint32_t now,
                    Waypoint& w) {
    const WaypointLayout* l = layout_of(type);
    if (l == nullptr || packet_id != 35 || data.size() < l->size) return -1;
    if (type == 109 && (data[0] != 1 || data[3] != 0x70)) return -2;
    if (type == 110 && (data[0] != 1 || data[3] != 0x80)) return -2;
    w = Waypoint{};
    w.latitude = static_cast<int32_t>(get32(data, l->position));
    w.longitude = static_cast<int32_t>(get32(data, l->position + 4));
    if (l->altitude == WaypointLayout::Float) {
        const float a = get_float(data, l->altitude_at);
        // A float altitude that is not finite or lies beyond ±20000 m becomes 0.
        w.altitude = std::isfinite(a) && std::fabs(a) <= 20000.0F ? static_cast<int32_t>(std::lround(a)) : 0;
    } else if (l->altitude == WaypointLayout::Word) {
        // The word is signed, so 0xFFFF reads as -1.
        w.altitude = static_cast<int16_t>(get16(data, l->altitude_at));
    }
    switch (l->texts) {
    case WaypointLayout::Fixed:
        w.set_id(fixed_field(data, 0, 6));
        w.set_comment(fixed_field(data, 18, 40));
        break;
    case WaypointLayout::D150:
        w.set_id(fixed_field(data, 0, 6));
        w.set_comment(fixed_field(data, 75, 40));
        break;
    case WaypointLayout::Strings: {
        // Strings texts start right after the fixed part.
        std::size_t at = l->size;
        w.set_id(string_at(data, at, 6));
        w.set_comment(string_at(data, at, 40));
        break;
    }
    }
    uint16_t symbol = 0;
    if (l->symbol == WaypointLayout::Word62) symbol = get16(data, 62);
    if (l->symbol == WaypointLayout::Word4) symbol = get16(data, 4);
    if (l->symbol == WaypointLayout::Word124) symbol = get16(data, 124);
    // Types without a symbol field always decode as type 0.
    w.type = symbol == kAirfieldSymbol ? 1 : 0;
    // Only D110 carries a time, at byte 56. Every other type is stamped with now.
    w.time = type == 110 ? get32(data, 56) : now;
    return 0;
}

// Always returns exactly 6 characters, blank-padded, with anything other than a letter, digit,
// blank or hyphen turned into a blank. Example: "ab.c" becomes "AB C  ".
std::string fixed_identifier(std::string_view id) {
    std::string out;
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = i < id.size() ? fold(id[i]) : ' ';
        out += alnum_upper(c) || c == ' ' || c == '-' ? c : ' ';
    }
    return out;
}

// Always 40 characters. Unlike in the identifier, a disallowed character becomes '-'. Example:
// "a_b" becomes "A-B" followed by 37 blanks.
std::string fixed_comment(std::string_view comment) {
    std::string out;
    for (std::size_t i = 0; i < 40; ++i) {
        const char c = i < comment.size() ? fold(comment[i]) : ' ';
        out += alnum_upper(c) || c == ' ' ? c : '-';
    }
    return out;
}

// No padding here. The text is cut at limit, and a disallowed character becomes a blank.
std::string variable_text(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const char c = fold(text[i]);
        out += alnum_upper(c) || c == ' ' || c == '-' ? c : ' ';
    }
    return out;
}

std::vector<uint8_t> encode_waypoint(uint16_t type, const Waypoint& w) {
    const WaypointLayout* l = layout_of(type);
    if (l == nullptr) return {};
    std::vector<uint8_t> d(l->size, 0);
    put32(d, l->position, static_cast<uint32_t>(w.latitude));
    put32(d, l->position + 4, static_cast<uint32_t>(w.longitude));
    const uint16_t symbol = w.type == 1 ? kAirfieldSymbol : kDefaultSymbol;
    if (l->altitude == WaypointLayout::Float) put_float(d, l->altitude_at, static_cast<float>(w.altitude));
    // The altitude keeps only its low 16 bits in two's complement, so a value outside the int16
    // range wraps.
    if (l->altitude == WaypointLayout::Word) put16(d, l->altitude_at, static_cast<uint16_t>(static_cast<int16_t>(w.altitude)));
    switch (l->symbol) {
    // Byte18 always writes the default symbol, even for an airfield.
    case WaypointLayout::Byte18: d[62] = static_cast<uint8_t>(kDefaultSymbol); break;
    case WaypointLayout::Word62: put16(d, 62, symbol); break;
    case WaypointLayout::Word4: put16(d, 4, symbol); break;
    case WaypointLayout::Word124: put16(d, 124, symbol); break;
    case WaypointLayout::NoSymbol:
    case WaypointLayout::Zero: break;
    }
    if (type == 108) {
        d[1] = 0xFF;  // colour
        d[3] = 0x60;  // attribute
    } else if (type == 109 || type == 110) {
        d[0] = 1;     // dtyp
        d[1] = 0;     // class
        d[2] = 0x1F;  // colour byte
        d[3] = type == 109 ? 0x70 : 0x80;
        if (type == 110) put32(d, 56, w.time);
    }
    // The texts are appended after the fixed part, so the record is size + id + comment + 2 bytes
    // long.
    if (l->texts == WaypointLayout::Strings) {
        const std::string id = variable_text(w.id_text(), 6);
        const std::string comment = variable_text(w.comment_text(), 40);
        d.insert(d.end(), id.begin(), id.end());
        d.push_back(0);
        d.insert(d.end(), comment.begin(), comment.end());
        d.push_back(0);
    } else {
        const std::string id = fixed_identifier(w.id_text());
        const std::string comment = fixed_comment(w.comment_text());
        const std::size_t comment_at = l->texts == WaypointLayout::D150 ? 75 : 18;
        // fixed_identifier and fixed_comment always return 6 and 40 characters, which match these
        // copy lengths.
        std::memcpy(d.data(), id.data(), 6);
        std::memcpy(d.data() + comment_at, comment.data(), 40);
    }
    return d;
}

// A point off the globe is dropped, but if it started a segment, pending_segment carries that
// start to the next kept point. Returns true only when the point is kept.
bool keep_track_point(std::vector<TrackPoint>& points, TrackPoint point, bool& pending_segment) {
    if (!position_on_globe(point.latitude, point.longitude)) {
        pending_segment = pending_segment || point.segment_start();
        return false;
    }
    if (points.empty()) {
        // The first kept point always starts a segment, and assigning here replaces any other
        // flags it had.
        point.flags = kSegmentStart;
    } else if (pending_segment) {
        point.flags |= kSegmentStart;
    }
    pending_segment = false;
    points.push_back(point);
    return true;
}

}  // namespace zk::garmin
