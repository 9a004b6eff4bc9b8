// The plain-text copy of selected track positions (Ctrl+C in the track view).
#pragma once

#include <span>
#include <string>

#include "core/model/track_point.h"

namespace zk {

struct App;

// One line per position:
// "%4d-%02d-%02d, %02d:%02d:%02d, %.6f, %.6f, %c%d.%d, %.1f\r\n" (date, time,
// latitude and longitude in degrees, GNSS altitude in metres with one decimal,
// speed [km/h]). speeds_kmh holds one value per position.
std::string track_clipboard_text(std::span<const TrackPoint> points, std::span<const double> speeds_kmh);

// The command part: guard, selection copy, rates and text. Returns 0 with the
// text in out; -1 after its message box ("No position(s) selected", memory).
// The shell then places out on the clipboard.
int copy_track_text(App& app, std::string& out);

}  // namespace zk
