// Writers of the track log files. The format_* routines produce the file's
// bytes (0, or -1 after their own box) and fit the batch save; write_* create
// the file atomically (replace: an existing file may be overwritten) and
// report "Error opening file" / "File write error" themselves.
#pragma once

#include <span>
#include <string>

#include "core/model/system_time.h"
#include "core/model/track_point.h"
#include "core/model/waypoint.h"
#include "formats/tracks/file_text.h"

namespace zk {

struct App;

// The program's version in the GPX creator attribute.
inline constexpr int kCreatorVersionMajor = 4;
inline constexpr int kCreatorVersionMinor = 77;

// The column switches and window lengths of the CSV writer (settings Csv*).
struct CsvColumns {
    bool absolute_time = false;
    bool elapsed_time = false;
    bool distance_from_start = false;
    bool accumulated_distance = false;
    int bearing_seconds = 0;  // 0: column omitted
    int speed_seconds = 0;
    int vario_seconds = 0;
    bool bearing_400 = false;
};
CsvColumns csv_columns_from_settings(const App& app);

std::string format_csv_track(std::span<const TrackPoint> points, const CsvColumns& columns);
std::string format_plt_track(std::span<const TrackPoint> points, const SystemTime& now);
std::string format_gpx_track(std::span<const TrackPoint> points, const SystemTime& now);
// MapSource: the track record when points is not empty, one record per waypoint.
std::string format_mps_file(std::span<const TrackPoint> points, std::span<const Waypoint> waypoints);

// The GPX head up to and including "  </metadata>\r\n": declaration, gpx start
// tag, link, time of now and the bounds (degrees).
std::string gpx_head(const SystemTime& now, double min_lat, double min_lon, double max_lat, double max_lon);

// gpx_head with the bounds of items (track points or waypoints); all zero
// when there are none.
template <typename Item>
std::string gpx_head_around(std::span<const Item> items, const SystemTime& now) {
    int32_t min_lat = 0, min_lon = 0, max_lat = 0, max_lon = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (i == 0 || item.latitude < min_lat) min_lat = item.latitude;
        if (i == 0 || item.latitude > max_lat) max_lat = item.latitude;
        if (i == 0 || item.longitude < min_lon) min_lon = item.longitude;
        if (i == 0 || item.longitude > max_lon) max_lon = item.longitude;
    }
    return gpx_head(now, semicircles_to_degrees(min_lat), semicircles_to_degrees(min_lon),
                    semicircles_to_degrees(max_lat), semicircles_to_degrees(max_lon));
}

// Creates path (an existing one only with replace) with bytes, atomically.
// Returns 0, or -1 after the system error box.
int write_file_bytes(App& app, const std::string& path, std::string_view bytes, bool replace);

int write_csv_track(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points);
int write_plt_track(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points);
int write_gpx_track(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points);
int write_mps_file(App& app, const std::string& path, bool replace, std::span<const TrackPoint> points,
                   std::span<const Waypoint> waypoints);

}  // namespace zk
