/*
 * Fills and checks the ProtocolSet that says which Garmin protocols a receiver speaks. For a
 * receiver that sends a protocol array, parse_protocol_array walks its 3-byte tag/number records.
 * It remembers the last A protocol, so each D record after it fills that protocol's data type. For
 * a receiver without an array, builtin_protocol_set copies the first matching row of a fixed
 * table. check_capabilities then decides whether the set is usable. The two supported_* predicates
 * limit which data types the array may set.
 */
#include "devices/garmin/protocol_set.h"

#include <array>

namespace zk::garmin {

namespace {

// One table row: a product id, an inclusive range of software versions, the D1xx waypoint type,
// and whether the receiver has track logs.
struct BuiltinEntry {
    uint16_t product_id;
    uint16_t version_min;
    uint16_t version_max;  // 65535 = any
    uint16_t waypoint_type;
    bool track;  // A300 / D300
};

constexpr uint16_t kAny = 65535;

// Receivers that do not report their protocols.
constexpr std::array<BuiltinEntry, 48> kBuiltin{{
    {7, 0, kAny, 100, false},   {13, 0, kAny, 100, true},   {14, 0, kAny, 100, false},
    {15, 0, kAny, 151, false},  {18, 0, kAny, 100, true},   {22, 0, kAny, 152, true},
    {23, 0, kAny, 100, true},   {24, 0, kAny, 100, true},   {25, 0, kAny, 100, true},
    {29, 0, 399, 101, true},    {29, 400, kAny, 102, true}, {31, 0, kAny, 100, true},
    {35, 0, kAny, 100, true},   {36, 0, 299, 152, true},    {36, 300, kAny, 152, true},
    {39, 0, kAny, 151, true},   {41, 0, kAny, 100, true},   {42, 0, kAny, 100, true},
    {44, 0, kAny, 101, true},   {45, 0, kAny, 152, true},   {47, 0, kAny, 100, true},
    {48, 0, kAny, 154, true},   {49, 0, kAny, 102, true},   {50, 0, kAny, 152, true},
    {53, 0, kAny, 152, true},   {55, 0, kAny, 100, true},   {56, 0, kAny, 100, true},
    {59, 0, kAny, 100, true},   {61, 0, kAny, 100, true},   {62, 0, kAny, 100, true},
    {71, 0, kAny, 155, true},   {72, 0, kAny, 104, true},   {73, 0, kAny, 103, true},
    {74, 0, kAny, 100, true},   {76, 0, kAny, 102, true},   {77, 0, 300, 100, true},
    {77, 301, 349, 103, true},  {77, 350, 360, 103, true},  {77, 361, kAny, 103, true},
    {87, 0, kAny, 103, true},   {88, 0, kAny, 102, true},   {95, 0, kAny, 103, true},
    {96, 0, kAny, 103, true},   {97, 0, kAny, 103, true},   {100, 0, kAny, 103, true},
    {105, 0, kAny, 103, true},  {106, 0, kAny, 103, true},  {112, 0, kAny, 152, true},
}};

// Records which A protocol the following D records describe. Skip makes them ignored, after P, L,
// T, A010/A011 or an A number not handled here.
enum class Following { Skip, Waypoint, Route, Track, Proximity, Almanac };

}  // namespace

// The accepted waypoint types are exactly the types that records has a layout for (kLayouts), so
// an accepted type can be decoded and encoded.
bool supported_waypoint_type(uint16_t t) {
    return (t >= 100 && t <= 104) || (t >= 107 && t <= 110) || (t >= 150 && t <= 152) || t == 154 || t == 155;
}

// The same range as track_point_min_size accepts.
bool supported_track_point_type(uint16_t t) { return t >= 300 && t <= 304; }

// Rows of one product split the version range, and the first row that matches wins. Example:
// product 29 at version 400 fails the first row's maximum of 399 and takes the second row, with
// waypoint type 102. Every match gets link 1, command A010, waypoint A100 and almanac A500. Track
// A300 with D300 is set only when the row's track flag is true.
bool builtin_protocol_set(uint16_t product_id, uint16_t version, ProtocolSet& set) {
    for (const BuiltinEntry& e : kBuiltin) {
        if (e.product_id != product_id || version < e.version_min) continue;
        if (e.version_max != kAny && version > e.version_max) continue;
        // Resetting first makes sure nothing from an earlier fill survives.
        set = ProtocolSet{};
        set.product_id = e.product_id;
        set.version_min = e.version_min;
        set.version_max = e.version_max;
        set.link = 1;
        set.command = 10;
        set.waypoint = 100;
        set.waypoint_type = e.waypoint_type;
        set.almanac = 500;
        if (e.track) {
            set.track = 300;
            set.track_point = 300;
        }
        return true;
    }
    return false;
}

// set is not cleared, so any field the array never mentions keeps the value it had.
const char* parse_protocol_array(std::span<const uint8_t> data, ProtocolSet& set) {
    if (data.size() % 3 != 0) return "Bad protocol data packet";
    Following following = Following::Skip;
    for (std::size_t at = 0; at < data.size(); at += 3) {
        const char tag = static_cast<char>(data[at]);
        // The number is little-endian. Example: the bytes 'A', 0x2C, 0x01 give A300.
        const uint16_t n = static_cast<uint16_t>(data[at + 1] | (data[at + 2] << 8));
        switch (tag) {
        case 'P': set.physical = n; following = Following::Skip; break;
        case 'L': set.link = n; following = Following::Skip; break;
        case 'T': set.transmission = n; following = Following::Skip; break;
        case 'A':
            if (n == 10 || n == 11) {
                set.command = n;
                following = Following::Skip;
            } else if (n == 100) {
                set.waypoint = n;
                following = Following::Waypoint;
            } else if (n == 200 || n == 201) {
                set.route = n;
                following = Following::Route;
            } else if (n >= 300 && n <= 302) {
                set.track = n;
                following = Following::Track;
            } else if (n == 400) {
                set.proximity = n;
                following = Following::Proximity;
            } else if (n == 500) {
                set.almanac = n;
                following = Following::Almanac;
            } else {
                following = Following::Skip;
            }
            break;
        case 'D':
            switch (following) {
            case Following::Waypoint:
                // An unsupported D type leaves the field as it was, which lets check_capabilities
                // report E183 when none fits. If several supported types follow, the last one
                // wins.
                if (supported_waypoint_type(n)) set.waypoint_type = n;
                break;
            case Following::Route:
                // Under a route protocol, each D record is sorted by its number alone: a supported
                // waypoint type goes to the route's waypoint type, D200-D202 to the header, and
                // D210 to the link.
                if (supported_waypoint_type(n)) set.route_waypoint = n;
                else if (n >= 200 && n <= 202) set.route_header = n;
                else if (n == 210) set.route_link = n;
                break;
            case Following::Track:
                if (supported_track_point_type(n)) set.track_point = n;
                else if (n >= 310 && n <= 312) set.track_header = n;
                break;
            case Following::Proximity:
                if (n == 400 || n == 403 || n == 450) set.proximity_type = n;
                break;
            case Following::Almanac:
                if (n == 500 || n == 501 || n == 550 || n == 551) set.almanac_type = n;
                break;
            case Following::Skip:
                break;
            }
            break;
        default:
            // Fields read before the bad tag stay in set.
            return "Bad protocol tag character";
        }
    }
    return nullptr;
}

// The order of the checks decides which message is returned. For example, A100 with no usable D
// type reports E183 before the waypoint protocol itself is tested. A set with no waypoint or track
// protocol (0) passes those checks.
const char* check_capabilities(const ProtocolSet& set) {
    if (set.link != 1) return "E180 Unsupported link protocol";
    if (set.command != 10) return "E181 Unsupported device command protocol";
    if (set.waypoint == 100 && set.waypoint_type == 0) return "E183 Unsupported waypoint data type";
    if (set.waypoint != 0 && set.waypoint != 100) return "E182 Unsupported waypoint transfer protocol";
    if (set.track != 0 && set.track_point == 0) return "E185 Unsupported track log data type";
    return nullptr;
}

}  // namespace zk::garmin
