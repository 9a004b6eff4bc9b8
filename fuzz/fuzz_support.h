// Shared by the libFuzzer targets: a quiet application object and the
// properties every reader must keep beyond "no crash".
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/app/app.h"
#include "core/geodesy/ellipsoid.h"
#include "core/geodesy/globe.h"
#include "core/model/track_point.h"
#include "core/model/waypoint.h"
#include "core/ui/scripted_ui.h"

namespace zk::fuzz {

inline std::string_view bytes_of(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A finding: libFuzzer saves the input and the run fails.
[[noreturn]] inline void finding() { std::abort(); }
// The same with what went wrong on standard error (a writer's text, say).
[[noreturn]] inline void finding(std::string_view what) {
    std::fwrite(what.data(), 1, what.size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// Every position a reader hands on lies on the globe.
inline void require_on_globe(std::span<const TrackPoint> points) {
    for (const TrackPoint& p : points) {
        if (!position_on_globe(p.latitude, p.longitude)) finding();
    }
}

inline void require_on_globe(std::span<const Waypoint> waypoints) {
    for (const Waypoint& w : waypoints) {
        if (!position_on_globe(w.latitude, w.longitude)) finding();
    }
}

// Within tolerance_m of each other (haversine on the FAI sphere, exact enough
// at centimetres; longitude words that wrap round the date line included).
inline bool near(int32_t lat_a, int32_t lon_a, int32_t lat_b, int32_t lon_b, double tolerance_m) {
    const double phi_a = lat_a * kSemicirclesToRadians, phi_b = lat_b * kSemicirclesToRadians;
    const double dlon = static_cast<int32_t>(static_cast<uint32_t>(lon_a) - static_cast<uint32_t>(lon_b)) *
                        kSemicirclesToRadians;
    const double s_lat = std::sin((phi_a - phi_b) / 2), s_lon = std::sin(dlon / 2);
    const double h = s_lat * s_lat + std::cos(phi_a) * std::cos(phi_b) * s_lon * s_lon;
    return 2 * wgs84::kFaiSphereRadius * std::asin(std::sqrt(std::min(h, 1.0))) <= tolerance_m;
}

// What a writer wrote and its reader read again: the same positions in the
// same order, each within the format's precision.
template <typename Item>
void require_same_positions(std::span<const Item> written, std::span<const Item> read_back, double tolerance_m) {
    if (written.size() != read_back.size()) finding();
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!near(written[i].latitude, written[i].longitude, read_back[i].latitude, read_back[i].longitude,
                  tolerance_m)) {
            finding();
        }
    }
}

// A fresh application per input, so one input cannot change the next.
struct QuietApp {
    ScriptedUi ui;
    App app{ui};
};

}  // namespace zk::fuzz
