// "Save log for animation in GE": the selected positions as a Google Earth
// time-animated track (gx:Track).
#pragma once

#include <span>
#include <string>

#include "core/model/track_point.h"
#include "formats/common/atomic_file.h"

namespace zk {

struct App;

// The animation document of points; utc adds "Z" to every time. Returns 0,
// or -1 when the buffer cannot grow.
int animation_kml_text(std::span<const TrackPoint> points, bool utc, std::string& text);

// The menu command (caption "Save track animation file"). Returns 0 when a
// file was written, -1 otherwise.
int save_animation_kml(App& app, const FileOps& ops = system_file_ops());

}  // namespace zk
