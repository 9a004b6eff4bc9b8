/*
 * Reads and writes MapSource binary files: a six-byte signature followed by records, each made of
 * a little-endian 32-bit data length, a type letter and the data. format_mps_file emits a version
 * record, a fixed second record, one W record per waypoint, one T record holding every track
 * point, and a closing V record. parse_mps walks the same layout, checking each length against the
 * bytes left, and collects the waypoints and track points. read_mps_track wraps it, keeps only the
 * points, and shows any error in a box.
 */
#include "formats/tracks/mps_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/app/boxes.h"
#include "core/geodesy/globe.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"

namespace zk {

namespace {

constexpr std::string_view kSignature{"MsRcd\0", 6};
constexpr std::string_view kTrackName = "Zentrak track log source   ";
constexpr uint32_t kUnixToTimeBase = 631065600;  // seconds from 1970-01-01 to 1989-12-31
// One stored track position is 4 bytes of latitude, 4 of longitude, an altitude flag with an
// 8-byte double, a time flag with a 4-byte time, then one more byte and a double, as
// format_mps_file writes them.
constexpr std::size_t kPointSize = 31;

// Least significant byte first, so 0x12345678 is stored as 78 56 34 12.
void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The double's bit pattern is written byte by byte in the same little-endian order, whatever the
// host byte order.
void put_double(std::string& out, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}
// The stored length counts only the data, not the five header bytes.
void put_record(std::string& out, char type, std::string_view data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    out.push_back(type);
    out.append(data);
}

// Rebuilds the value from the highest byte down. The caller must already have checked that four
// bytes exist at at.
uint32_t get_u32(std::string_view b, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
double get_double(std::string_view b, std::size_t at) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(b[at + static_cast<std::size_t>(i)]);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The offset is shown as eight hex digits followed by h, so 26 gives "File format error at
// 0000001ah".
std::string format_error(std::size_t offset) {
    char text[48];
    std::snprintf(text, sizeof text, "File format error at %08xh", static_cast<unsigned>(offset));
    return text;
}

// A zero-terminated text inside data from at; npos when unterminated.
std::size_t text_end(std::string_view data, std::size_t at) {
    // A start past the end gives npos without searching. A start exactly at the end also gives
    // npos, because find finds nothing there.
    return at > data.size() ? std::string_view::npos : data.find('\0', at);
}

int32_t whole_metres(double metres) {
    // NaN, infinities and magnitudes of 1e9 or more become 0. Other values are truncated toward
    // zero.
    if (!(std::fabs(metres) < 1e9)) return 0;
    return static_cast<int32_t>(metres);
}

// A track record; false when it is cut short or (off_globe set to the
// one-based position) a position lies off the globe. A record cut short is
// skipped by the caller.
bool parse_track(std::string_view data, std::vector<TrackPoint>& points, std::size_t& off_globe) {
    // The name's zero byte is followed by five bytes and then the count at name_end+6, so the
    // points begin at name_end+10.
    const std::size_t name_end = text_end(data, 0);
    if (name_end == std::string_view::npos || name_end + 10 > data.size()) return false;
    const uint32_t count = get_u32(data, name_end + 6);
    // The record must be exactly the header plus count positions. The writer's 27-character name
    // with two points gives 27+10+62 = 99 bytes. Any mismatch makes the caller skip the record.
    if (data.size() != kPointSize * count + name_end + 10) return false;
    std::size_t at = name_end + 10;
    for (uint32_t i = 0; i < count; ++i, at += kPointSize) {
        TrackPoint p;
        p.latitude = static_cast<int32_t>(get_u32(data, at));
        p.longitude = static_cast<int32_t>(get_u32(data, at + 4));
        if (!position_on_globe(p.latitude, p.longitude)) {
            off_globe = i + 1;
            return false;
        }
        // The altitude double is read only when its flag byte is 1; otherwise the point keeps its
        // default altitude.
        if (data[at + 8] == 1) {
            // Decimetres, saturated: a wild altitude must not overflow.
            const int64_t decimetres = static_cast<int64_t>(whole_metres(get_double(data, at + 9))) * 10;
            p.gps_altitude = static_cast<int32_t>(std::clamp<int64_t>(decimetres, INT32_MIN, INT32_MAX));
        }
        // Stored times count from a different base, so the offset is subtracted: a stored
        // 631065600 plus t reads back as t.
        if (data[at + 17] == 1) p.time = get_u32(data, at + 18) - kUnixToTimeBase;
        // The first point of each track record starts a new segment, so several records stay apart
        // in one list.
        p.flags = i == 0 ? kSegmentStart : 0;
        points.push_back(p);
    }
    return true;
}

// A waypoint record; false when it is cut short.
bool parse_waypoint(std::string_view data, char version, MpsWaypoint& w) {
    const std::size_t id_end = text_end(data, 0);
    if (id_end == std::string_view::npos) return false;
    w.id = std::string(data.substr(0, std::min<std::size_t>(id_end, 6)));
    // The next text starts five bytes after the id's terminator, and a version-dependent block
    // follows it. For version 'i', a record as written by format_mps_file has an empty text there,
    // which puts the latitude at id_end+28, exactly where the writer places it.
    const std::size_t class_text_end = text_end(data, id_end + 5);
    if (class_text_end == std::string_view::npos) return false;
    const std::size_t block = version == 'd' ? 17 : version == 'i' ? 22 : 18;
    const std::size_t at = class_text_end + 1 + block;
    // The position, the altitude flag and the double must all fit before the comment starts at
    // at+17.
    if (at + 17 > data.size()) return false;
    w.latitude = static_cast<int32_t>(get_u32(data, at));
    w.longitude = static_cast<int32_t>(get_u32(data, at + 4));
    // A height no waypoint reader would take counts as none.
    const double metres = data[at + 8] == 1 ? get_double(data, at + 9) : 0.0;
    // The comment is cut to 40 characters just as the id is cut to six.
    w.altitude = std::fabs(metres) <= kWaypointAltitudeLimit ? whole_metres(metres) : 0;
    const std::size_t comment_end = text_end(data, at + 17);
    if (comment_end == std::string_view::npos) return false;
    w.comment = std::string(data.substr(at + 17, std::min<std::size_t>(comment_end - (at + 17), 40)));
    return true;
}

}  // namespace

std::string format_mps_file(std::span<const TrackPoint> points, std::span<const Waypoint> waypoints) {
    std::string out(kSignature);
    // The version record holds 'i', which parse_mps accepts and uses to choose the waypoint
    // layout.
    put_record(out, 'D', std::string_view("i\0", 2));
    put_record(out, 'A', std::string_view("\xF8\x01SQA\0Nov  6 2003\0" "16:01:32\0", 27));
    // Filler bytes between the id and the position are written as fixed constants. The altitude is
    // stored with its flag set, and the record ends after the comment with fixed trailing bytes.
    for (const Waypoint& w : waypoints) {
        std::string data(w.id_text());
        data.push_back('\0');
        data.append(9, '\0');
        data.append(12, '\xFF');
        data.append(2, '\0');
        data.append(4, '\xFF');
        put_u32(data, static_cast<uint32_t>(w.latitude));
        put_u32(data, static_cast<uint32_t>(w.longitude));
        data.push_back(1);
        put_double(data, w.altitude);
        data.append(w.comment_text());
        data.push_back('\0');
        data.append(17, '\0');
        put_u32(data, 18);
        data.append(20, '\0');
        put_record(out, 'W', data);
    }
    // No T record is written when there are no points. Otherwise all points share one track
    // record, so they read back as one segment.
    if (!points.empty()) {
        std::string data(kTrackName);
        data.push_back('\0');
        data.push_back(1);
        data.append(4, '\0');
        put_u32(data, static_cast<uint32_t>(points.size()));
        for (const TrackPoint& p : points) {
            put_u32(data, static_cast<uint32_t>(p.latitude));
            put_u32(data, static_cast<uint32_t>(p.longitude));
            data.push_back(1);
            // Decimetres are stored as metres, so 1234 becomes 123.4.
            put_double(data, p.gps_altitude * 0.1);
            data.push_back(1);
            put_u32(data, p.time + kUnixToTimeBase);
            data.push_back(0);
            put_double(data, 0.0);
        }
        put_record(out, 'T', data);
    }
    // The V record closes the file and must be the last record when the file is read back.
    put_record(out, 'V', std::string_view("\0\1", 2));
    return out;
}

int parse_mps(std::string_view bytes, MpsContent& out, std::string& error) {
    out = MpsContent{};
    // Input shorter than the signature compares unequal through substr clamping, so it also fails
    // here.
    if (bytes.substr(0, kSignature.size()) != kSignature) {
        error = "Not a MapSource file";
        return -1;
    }
    std::size_t at = kSignature.size();
    char version = 0;
    int index = 0;
    while (true) {
        // Running out of bytes before a V record, including a file that ends right after a record,
        // is a format error at the current offset.
        if (at + 5 > bytes.size()) {
            error = format_error(at);
            return -1;
        }
        const uint32_t length = get_u32(bytes, at);
        const char type = bytes[at + 4];
        // at+5 is known to fit, so this subtraction cannot wrap. A length reaching past the end is
        // rejected.
        if (length > bytes.size() - at - 5) {
            error = format_error(at);
            return -1;
        }
        const std::string_view data = bytes.substr(at + 5, length);
        // The first record must be a nonempty D whose first byte, the version letter, lies between
        // 'd' and 'i'. The second record is skipped whatever its type.
        if (index == 0) {
            if (type != 'D' || data.empty()) {
                error = "Not a MapSource file";
                return -1;
            }
            version = data[0];
            if (version < 'd' || version > 'i') {
                error = "Unsupported MapSource version";
                return -1;
            }
        } else if (index >= 2) {
            if (type == 'V') {
                // Bytes left after the V record are an error, reported at their offset.
                if (at + 5 + length != bytes.size()) {
                    error = format_error(at + 5 + length);
                    return -1;
                }
                return 0;
            }
            // From the third record on, types other than T, W and V are skipped.
            if (type == 'T') {
                std::size_t off_globe = 0;
                // A track record cut short is skipped; only a position off the globe fails the
                // whole file.
                if (!parse_track(data, out.points, off_globe) && off_globe != 0) {
                    error = "Bad latitude in track position " + std::to_string(off_globe);
                    return -1;
                }
            } else if (type == 'W') {
                MpsWaypoint w;
                if (!parse_waypoint(data, version, w)) {
                    error = format_error(at);
                    return -1;
                }
                if (!position_on_globe(w.latitude, w.longitude)) {
                    // Waypoint numbers in the message are one-based among the waypoints read so
                    // far.
                    error = "Bad latitude in waypoint " + std::to_string(out.waypoints.size() + 1);
                    return -1;
                }
                out.waypoints.push_back(std::move(w));
            }
        }
        at += 5 + length;
        ++index;
    }
}

int read_mps_track(App& app, std::string_view bytes, TrackRead& out) {
    out = TrackRead{};
    MpsContent content;
    std::string error;
    try {
        // Memory exhaustion while collecting is reported separately from format errors. Either
        // way, 0 points are returned.
        if (parse_mps(bytes, content, error) != 0) {
            error_box(app, error, "Decoding MapSource file");
            return 0;
        }
    } catch (const std::bad_alloc&) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return 0;
    }
    // Waypoints found in the file are not kept here.
    out.points = std::move(content.points);
    return static_cast<int>(out.points.size());
}

}  // namespace zk
