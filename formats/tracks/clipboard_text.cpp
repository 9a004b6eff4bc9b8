/*
 * Turns the track positions the user selected into clipboard text. copy_track_text checks the
 * command guard, copies the selection, and works out a 60-second mean speed for each position with
 * mean_rates_60s. It then hands points and speeds to track_clipboard_text, which writes one
 * CRLF-terminated line per position.
 */
#include "formats/tracks/clipboard_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/filters/selection.h"
#include "core/geodesy/time_base.h"
#include "core/model/rates.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

// Positions are stored in semicircles, 2^31 units to 180 degrees.
constexpr double kSemicirclesToDegrees = 180.0 / 2147483648.0;
constexpr std::string_view kCaption = "Copy track to clip board";

}  // namespace

std::string track_clipboard_text(std::span<const TrackPoint> points, std::span<const double> speeds_kmh) {
    std::string out;
    out.reserve(points.size() * 80 + 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        const SystemTime t = date_from_timestamp(p.time);
        // The altitude is in decimetres and is split into whole metres and one decimal by integer
        // arithmetic, with the sign printed separately: dm = 1234 gives " 123.4" and dm = -5 gives
        // "-0.5", which a plain division would print without its sign.
        const int64_t dm = p.gps_altitude;
        const int64_t magnitude = dm < 0 ? -dm : dm;
        // A position with no matching speed prints 0.0.
        const double speed = i < speeds_kmh.size() ? speeds_kmh[i] : 0.0;
        char line[160];
        std::snprintf(line, sizeof line, "%4d-%02d-%02d, %02d:%02d:%02d, %.6f, %.6f, %c%lld.%lld, %.1f\r\n", t.year,
                      t.month, t.day, t.hour, t.minute, t.second, p.latitude * kSemicirclesToDegrees,
                      p.longitude * kSemicirclesToDegrees, dm < 0 ? '-' : ' ', static_cast<long long>(magnitude / 10),
                      static_cast<long long>(magnitude % 10), speed);
        out += line;
    }
    return out;
}

int copy_track_text(App& app, std::string& out) {
    if (command_guard(app, kCaption, kViewTrackLog) != 0) return -1;
    std::vector<TrackPoint> selected;
    const int n = copy_selected_positions(app, selected);
    if (n < 0) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return -1;
    }
    if (n == 0) {
        error_box(app, "No position(s) selected", kCaption);
        return -1;
    }
    std::vector<double> speeds(selected.size(), 0.0);
    for (std::size_t i = 0; i < selected.size(); ++i) {
        double climb = 0.0;
        // Only the speed is kept; the climb rate is discarded.
        mean_rates_60s(selected, static_cast<int>(i), speeds[i], climb);
    }
    out = track_clipboard_text(selected, speeds);
    return 0;
}

}  // namespace zk
