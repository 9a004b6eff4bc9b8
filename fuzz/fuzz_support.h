// Shared by the libFuzzer targets: a quiet application object and the
// properties every reader must keep beyond "no crash".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/app/app.h"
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

// A fresh application per input, so one input cannot change the next.
struct QuietApp {
    ScriptedUi ui;
    App app{ui};
};

}  // namespace zk::fuzz
