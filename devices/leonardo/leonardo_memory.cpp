/*
 * Builds and reads the Leonardo memory protocol's text sentences and decodes the binary records
 * they carry, with no port I/O. Requests are framed by sentence with an XOR checksum. Answers are
 * checked by parse_memory_answer and parse_flight_list, which turn hex payloads into bytes through
 * hex_bytes. The flight list yields page-and-offset addresses that flight_walk splits into reads
 * of whole 23-byte position records, each of which decode_position turns into a point. Waypoint
 * records go both ways through decode_waypoint and encode_waypoint, and plan_upload lays out the
 * whole slot image and the record writes of an upload.
 */
#include "devices/leonardo/leonardo_memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/geodesy/text.h"
#include "core/geodesy/units.h"

namespace zk::leonardo {

namespace {

// XOR of every byte of the body, the part between '$' and '*'; for the body "AB" it is 0x41 ^ 0x42
// = 0x03.
uint8_t checksum(std::string_view body) {
    uint8_t sum = 0;
    for (const char c : body) sum ^= static_cast<uint8_t>(c);
    return sum;
}

// Little-endian 32-bit read: bytes 01 02 03 04 give 0x04030201. The caller must ensure four bytes
// exist from at.
uint32_t le32(std::span<const uint8_t> d, std::size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

// Reinterprets the little-endian bits as an IEEE float through memcpy rather than a pointer cast.
float le_float(std::span<const uint8_t> d, std::size_t at) {
    const uint32_t bits = le32(d, at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Inverse of le_float: writes the float's bits low byte first into the four bytes at out.
void put_le_float(uint8_t* out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Big-endian signed 16-bit read: bytes FF FE give -2.
int16_t be16(std::span<const uint8_t> d, std::size_t at) { return static_cast<int16_t>((d[at] << 8) | d[at + 1]); }

// Runs of blanks as one, ends trimmed.
std::string collapse(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // A blank is dropped at the start and after another blank, so "  AB  CD  " becomes "AB CD"
        // once the single trailing blank is popped below.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Hexadecimal pairs up to '*' at i; false when a digit is bad.
bool hex_bytes(std::string_view text, std::size_t& i, std::vector<uint8_t>& out) {
    // Stops at '*' or when fewer than two characters remain, leaving i on the '*': "0AFF*" gives
    // 0x0A and 0xFF with i at 4. On a bad digit, i stays on the failing pair and the bytes decoded
    // so far remain in out.
    while (i + 1 < text.size() && text[i] != '*') {
        const int high = hex_digit_value(text[i]);
        const int low = hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
    }
    return true;
}

}  // namespace

// "AB" becomes "$AB*03" followed by CR LF, with the checksum printed as two uppercase hex digits.
std::string sentence(std::string_view body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum(body));
    return "$" + std::string(body) + tail;
}

// Four decimal fields; for example, kind 1, page 230, offset 0 and length 88 give the body
// PDGFRMM,1,230,0,88 before framing.
std::string memory_read_request(int kind, int page, int offset, int length) {
    char body[64];
    std::snprintf(body, sizeof body, "PDGFRMM,%d,%d,%d,%d", kind, page, offset, length);
    return sentence(body);
}

std::string memory_write_request(int page, int offset, std::span<const uint8_t> data) {
    char head[64];
    // The first field is always 1 and the fourth is the byte count; the data follows as two
    // uppercase hex digits per byte, so {0x0A, 0xFF} ends the body with ,2,0AFF.
    std::snprintf(head, sizeof head, "PDGFWMM,%d,%d,%d,%d,", 1, page, offset, static_cast<int>(data.size()));
    std::string body = head;
    for (const uint8_t b : data) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        body += pair;
    }
    return sentence(body);
}

int parse_memory_answer(std::string_view line, std::size_t length, std::vector<uint8_t>& bytes) {
    // bytes is emptied first, but a failure found after decoding, such as code 20 or 21, leaves
    // the decoded bytes in it.
    bytes.clear();
    const std::size_t comma = line.find(',');
    const std::size_t name_end = comma == std::string_view::npos ? line.find('*') : comma;
    const std::string_view name = line.substr(0, name_end);
    // Checks run in a fixed order: 14 for a name that is too short or has neither ',' nor '*', 15
    // for another name, 18 for no '*' or a bad hex digit, 16 for odd hex length, 17 for more than
    // 200 hex characters (100 bytes), 19 for missing or non-hex checksum digits, 20 for a checksum
    // mismatch and 21 for a size other than length.
    if (name.size() < 8 || name_end == std::string_view::npos) return 14;
    if (name != "$PDGFRMM") return 15;
    const std::size_t star = line.find('*', name_end);
    if (star == std::string_view::npos) return 18;
    const std::string_view hex = line.substr(name_end + 1, star - name_end - 1);
    if (hex.size() % 2 != 0) return 16;
    if (hex.size() > 200) return 17;
    std::size_t i = 0;
    if (!hex_bytes(hex, i, bytes)) return 18;
    if (star + 2 >= line.size() + 0 || hex_digit_value(line[star + 1]) < 0 || hex_digit_value(line[star + 2]) < 0) {
        return 19;
    }
    const int sum = hex_digit_value(line[star + 1]) * 16 + hex_digit_value(line[star + 2]);
    // The checksum covers everything between the leading '$' and the '*', so it is taken from
    // index 1.
    if (sum != checksum(line.substr(1, star - 1))) return 20;
    return bytes.size() == length ? 0 : 21;
}

// Expects $PDGFFLL,<decimal count>,<hex entries>*<two hex digits>. flights holds whatever entries
// were decoded before a failure.
const char* parse_flight_list(std::string_view line, std::vector<FlightEntry>& flights) {
    flights.clear();
    if (line.substr(0, 9) != "$PDGFFLL,") return "Bad sentence format";
    std::size_t i = 9;
    int count = 0;
    const std::size_t digits_start = i;
    while (i < line.size() && line[i] != ',') {
        // The count may have at most seven digits: the eighth, at distance 7 from digits_start,
        // fails.
        if (line[i] < '0' || line[i] > '9' || i - digits_start > 6) return "Bad track count format";
        count = count * 10 + (line[i++] - '0');
    }
    if (i >= line.size() || i == digits_start) return "Bad sentence format";
    ++i;
    std::vector<uint8_t> data;
    if (!hex_bytes(line, i, data) || i >= line.size() || line[i] != '*') return "Bad sentence format";
    // The characters from after the name up to the '*' must be even in number, and the payload
    // must consist of whole 14-byte entries.
    if ((i - 9) % 2 != 0 || data.size() % 14 != 0) return "Bad sentence format";
    if (i + 2 >= line.size() || hex_digit_value(line[i + 1]) < 0 || hex_digit_value(line[i + 2]) < 0) {
        return "Bad sentence format";
    }
    const int sum = hex_digit_value(line[i + 1]) * 16 + hex_digit_value(line[i + 2]);
    // Each 14-byte entry holds a little-endian start time, a three-byte big-endian start address,
    // a little-endian end time and a three-byte big-endian end address. Times are shifted by
    // kDeviceEpochOffset, so a stored 315100800 becomes 0. Entries are checked before the
    // checksum, so an end before its start is reported even on a line whose checksum would fail.
    for (std::size_t at = 0; at + 14 <= data.size(); at += 14) {
        FlightEntry f;
        f.start = le32(data, at) - kDeviceEpochOffset;
        f.start_address = (static_cast<uint32_t>(data[at + 4]) << 16) | (data[at + 5] << 8) | data[at + 6];
        f.end = le32(data, at + 7) - kDeviceEpochOffset;
        f.end_address = (static_cast<uint32_t>(data[at + 11]) << 16) | (data[at + 12] << 8) | data[at + 13];
        if (f.end < f.start) return "End time before start time";
        // Only the first 100 entries are kept, while the count check below counts every entry in
        // the data.
        if (flights.size() < 100) flights.push_back(f);
    }
    if (sum != checksum(line.substr(1, i - 1))) return "Bad NMEA checksum";
    if (static_cast<std::size_t>(count) != data.size() / 14) {
        return "Number of tracks detected unequal to track count indication";
    }
    return nullptr;
}

// Reads one 23-byte record: a flag bit in byte 0, a little-endian time at 1, latitude and
// longitude as little-endian float radians at 5 and 9, a big-endian pressure altitude at 13, and a
// big-endian GPS altitude at 21 scaled by 10. Bytes 15 to 20 are not read, and the span must hold
// 23 bytes.
TrackPoint decode_position(std::span<const uint8_t> r) {
    TrackPoint p;
    p.flags = r[0] & 1U;
    p.time = le32(r, 1) - kDeviceEpochOffset;
    p.latitude = radians_to_semicircles(static_cast<double>(le_float(r, 5)));
    p.longitude = radians_to_semicircles(static_cast<double>(le_float(r, 9)));
    p.pressure_altitude = be16(r, 13);
    p.gps_altitude = be16(r, 21) * 10;
    p.depth = 0;
    return p;
}

// Addresses are page << 16 | offset. Steps come out in address order, each at most four records
// (92 bytes), and a record never crosses a page end.
std::vector<WalkStep> flight_walk(uint32_t start_address, uint32_t end_address) {
    std::vector<WalkStep> steps;
    int page = static_cast<int>(start_address >> 16);
    int offset = static_cast<int>(start_address & 0xFFFF);
    const int end_page = static_cast<int>(end_address >> 16);
    const int end_offset = static_cast<int>(end_address & 0xFFFF);
    // A sound list never needs more; a broken one must not walk forever.
    for (int guard = 0; guard < 256 * kPageSize; ++guard) {
        int n = 0;
        if (page != end_page) {
            // Off the end page, whole records are read until none fits and the leftover bytes are
            // skipped. From offset 3840, steps of 92, 92 and 69 bytes reach 4093, where 3 / 23 is
            // 0, so the walk moves to offset 0 of the next page, wrapping after page 255.
            n = (kPageSize - offset) / kPositionRecord;
            if (n <= 0) {
                page = (page + 1) & 0xFF;
                offset = 0;
                continue;
            }
        } else {
            // The end address counts as the last byte of the final record, so offset 0 with end
            // offset 91 gives (91 + 1) / 23 = 4 records in one 92-byte step.
            n = (end_offset - offset + 1) / kPositionRecord;
            if (n <= 0) break;
        }
        const int length = (n < 4 ? n : 4) * kPositionRecord;
        steps.push_back({page, offset, length});
        offset += length;
    }
    return steps;
}

// Reads a 44-byte record: the identifier in bytes 0 to 5 and the comment in 17 to 32, both with
// blank runs collapsed, float radians at 6 and 10, a little-endian signed altitude at 14, and a
// type byte at 16 where 1 stays 1 and anything else becomes 0. out is touched only for a record
// that decodes.
bool decode_waypoint(std::span<const uint8_t> r, Waypoint& out) {
    if (r[0] == 0xFF) return false;
    const std::string id = collapse(std::string_view(reinterpret_cast<const char*>(r.data()), 6));
    if (id.empty()) return false;
    out = Waypoint{};
    out.set_id(id);
    out.set_comment(collapse(std::string_view(reinterpret_cast<const char*>(r.data()) + 17, 16)));
    out.latitude = radians_to_semicircles(static_cast<double>(le_float(r, 6)));
    out.longitude = radians_to_semicircles(static_cast<double>(le_float(r, 10)));
    out.altitude = static_cast<int16_t>(r[14] | (r[15] << 8));
    out.type = r[16] == 1 ? 1 : 0;
    return true;
}

// Inverse of decode_waypoint. The identifier and comment are cut or blank-padded to 6 and 16
// characters, and the altitude is truncated to 16 bits. Type 1 is stored as 1 and every other type
// as 3, which decodes back to 0. Bytes 33 to 43 stay zero.
WaypointSlot encode_waypoint(const Waypoint& w) {
    WaypointSlot slot;
    slot.bytes.fill(0);
    std::string id(w.id_text().substr(0, 6));
    id.resize(6, ' ');
    std::memcpy(slot.bytes.data(), id.data(), 6);
    put_le_float(slot.bytes.data() + 6, static_cast<float>(semicircles_to_radians(w.latitude)));
    put_le_float(slot.bytes.data() + 10, static_cast<float>(semicircles_to_radians(w.longitude)));
    const auto altitude = static_cast<int16_t>(w.altitude);
    slot.bytes[14] = static_cast<uint8_t>(altitude & 0xFF);
    slot.bytes[15] = static_cast<uint8_t>((altitude >> 8) & 0xFF);
    slot.bytes[16] = w.type == 1 ? 1 : 3;
    std::string name(w.comment_text().substr(0, 16));
    name.resize(16, ' ');
    std::memcpy(slot.bytes.data() + 17, name.data(), 16);
    return slot;
}

bool plan_upload(const std::vector<WaypointSlot>& memory, const std::vector<Waypoint>& waypoints, UploadPlan& plan) {
    WaypointSlot empty;
    empty.bytes.fill(0xFF);
    int old_last = -1;
    std::vector<WaypointSlot> kept;
    for (int r = 0; r < static_cast<int>(memory.size()); ++r) {
        if (memory[static_cast<std::size_t>(r)].empty()) continue;
        kept.push_back(memory[static_cast<std::size_t>(r)]);
        old_last = r;
    }
    const int room = kWaypointSlots - static_cast<int>(kept.size());
    // room is 0 once all 186 slots hold records. Otherwise, waypoints beyond room are left out of
    // new_count and never written.
    if (room <= 0) return false;
    plan.new_count = static_cast<int>(waypoints.size()) < room ? static_cast<int>(waypoints.size()) : room;
    plan.image.assign(kWaypointSlots, empty);
    for (int i = 0; i < plan.new_count; ++i) plan.image[static_cast<std::size_t>(i)] = encode_waypoint(waypoints[static_cast<std::size_t>(i)]);
    for (std::size_t i = 0; i < kept.size(); ++i) plan.image[static_cast<std::size_t>(plan.new_count) + i] = kept[i];
    const int new_last = plan.new_count + static_cast<int>(kept.size()) - 1;
    const int last = new_last > old_last ? new_last : old_last;
    plan.writes.clear();
    // Records go out in pairs from 0. A record is written alone when it is the last one, or when
    // it is record 92, the last of the first page, and the list goes further, so no pair joins
    // records 92 and 93. With three kept records at 0 to 2 and one new waypoint, last is 3 and the
    // writes are (0,2) and (2,2). With empty memory and no waypoints, last is -1 and there are no
    // writes.
    for (int r = 0; r <= last;) {
        const bool alone = r == last || (r == kWaypointsPerPage - 1 && last >= kWaypointsPerPage);
        plan.writes.emplace_back(r, alone ? 1 : 2);
        r += alone ? 1 : 2;
    }
    return true;
}

}  // namespace zk::leonardo
