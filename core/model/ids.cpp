/*
 * Converts pilot IDs to and from waypoint positions, where each decimal digit of an ID is one
 * arc-second, minute or degree digit, and recognises ID waypoints in an instrument's list.
 * position_to_id rounds to whole arc-seconds and rejects any position whose fields do not fit one
 * digit, so positions built by id_to_position round-trip.
 */
#include "core/model/ids.h"

#include <cmath>
#include <string>

#include "core/geodesy/nmea.h"
#include "core/geodesy/units.h"

namespace zk {

namespace {

constexpr double kRadiansPerArcSecond = 4.848136811095e-6;
constexpr double kArcSecondsPerRadian = 206264.8062471;

int32_t arc_seconds_to_semicircles(int32_t arc_seconds) {
    return radians_to_semicircles(arc_seconds * kRadiansPerArcSecond);
}

int64_t semicircles_to_arc_seconds(int32_t semicircles) {
    // Adding 0.5 before truncating rounds to the nearest arc-second, because callers pass only
    // non-negative positions.
    return static_cast<int64_t>(semicircles_to_radians(semicircles) * kArcSecondsPerRadian + 0.5);
}

}  // namespace

SemicirclePosition id_to_position(int32_t n) {
    // Example: n = 1234567 gives a latitude of 5° 6' 7" (18367 arc-seconds) and a longitude of 12°
    // 3' 4" (43384 arc-seconds).
    const int32_t lat = n % 10 + (n / 10 % 10) * 60 + (n / 100 % 10) * 3600;
    const int32_t lon = (n / 1000 % 10) + (n / 10000 % 10) * 60 + (n / 100000) * 3600;
    return {arc_seconds_to_semicircles(lat), arc_seconds_to_semicircles(lon)};
}

int32_t position_to_id(int32_t latitude, int32_t longitude) {
    if (latitude < 0 || longitude < 0) return -1;
    const int64_t l = semicircles_to_arc_seconds(longitude);
    const int64_t d = l / 3600, m = l % 3600 / 60, s = l % 60;
    if (d >= 180 || m >= 10 || s >= 10) return -1;
    const int64_t a = semicircles_to_arc_seconds(latitude);
    const int64_t ad = a / 3600, am = a % 3600 / 60, as = a % 60;
    if (ad >= 10 || am >= 10 || as >= 10) return -1;
    // The same example reassembles as 12 followed by the digits 3, 4, 5, 6, 7, giving 1234567
    // again.
    return static_cast<int32_t>(d * 100000 + m * 10000 + s * 1000 + ad * 100 + am * 10 + as);
}

void detect_pilot_ids(std::string_view name, int32_t latitude, int32_t longitude, bool special_option, PilotIds& ids) {
    if (special_option) {
        if (name.size() < 2 || name[0] != '-') return;
        int64_t value = 0;
        for (const char c : name.substr(1)) {
            if (c < '0' || c > '9') return;
            value = value * 10 + (c - '0');
            // A value above INT32_MAX stops the scan and leaves comp_id unchanged, and so does any
            // non-digit.
            if (value > INT32_MAX) return;
        }
        ids.comp_id = static_cast<int32_t>(value);
        return;
    }
    if (name.starts_with("CIVLID")) {
        ids.civl_id = position_to_id(latitude, longitude);
    } else if (name.starts_with("COMPID")) {
        ids.comp_id = position_to_id(latitude, longitude);
    }
}

std::string pilot_ids_status_text(const PilotIds& ids) {
    if (ids.comp_id >= 0 && ids.civl_id >= 0) {
        return fill_number_args("Comp ID = %, CIVL ID = %", {ids.comp_id, ids.civl_id});
    }
    if (ids.comp_id >= 0) return fill_number_args("Comp ID = %", {ids.comp_id});
    if (ids.civl_id >= 0) return fill_number_args("CIVL ID = %", {ids.civl_id});
    return {};
}

Waypoint make_id_waypoint(std::string_view name, int32_t n, uint32_t now) {
    Waypoint w;
    const SemicirclePosition p = id_to_position(n);
    w.latitude = p.latitude;
    w.longitude = p.longitude;
    w.altitude = 0;
    w.set_id(name);
    w.set_comment(fill_number_args(std::string(name) + " %", {n}));
    w.time = now;
    w.type = 0;
    return w;
}

}  // namespace zk
