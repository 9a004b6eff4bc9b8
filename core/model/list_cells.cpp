/*
 * Builds the cell texts of one track log or waypoint row in the same column order as the title
 * functions: seven cells without UTM and eight with it. Positions appear either as degree text
 * built from centiseconds of arc or as UTM zone, easting and northing. The three-argument track
 * overload computes the speed itself; the four-argument one takes the speed from its caller.
 */
#include "core/model/list_cells.h"

#include <cstdio>

#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "core/model/rates.h"

namespace zk {

namespace {

std::string int_text(int value) { return std::to_string(value); }

// Zone, easting and northing as the views and the distance dialog print them.
void append_utm(std::vector<std::string>& cells, int32_t latitude, int32_t longitude) {
    UtmPosition utm;
    utm_from_geo(semicircles_to_radians(latitude, longitude), utm);
    char text[32];
    // The zone is zero-padded and followed by the band letter, for example "32V". Easting and
    // northing are rounded to whole metres and padded to seven digits.
    std::snprintf(text, sizeof text, "%02d%c", utm.zone, utm.band);
    cells.emplace_back(text);
    std::snprintf(text, sizeof text, "%07d", static_cast<int>(utm.easting + 0.5));
    cells.emplace_back(text);
    std::snprintf(text, sizeof text, "%07d", static_cast<int>(utm.northing + 0.5));
    cells.emplace_back(text);
}

void append_position(std::vector<std::string>& cells, int32_t latitude, int32_t longitude, bool utm) {
    if (utm) {
        append_utm(cells, latitude, longitude);
        return;
    }
    cells.push_back(format_dms_text(semicircles_to_centiseconds(latitude), CoordAxis::Latitude));
    cells.push_back(format_dms_text(semicircles_to_centiseconds(longitude), CoordAxis::Longitude));
}

}  // namespace

std::vector<std::string> track_row_texts(const TrackLog& track, int index, bool utm, double speed_kmh) {
    // at() throws std::out_of_range on a bad index. The overload below checks the range only to
    // decide whether to compute rates.
    const TrackPoint& p = track.points.at(static_cast<std::size_t>(index));
    const SystemTime t = date_from_timestamp(p.time);
    std::vector<std::string> cells;
    cells.reserve(8);
    char text[48];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d", t.year, t.month, t.day);
    cells.emplace_back(text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    cells.emplace_back(text);
    append_position(cells, p.latitude, p.longitude, utm);
    cells.push_back(int_text(decimetres_to_metres(p.gps_altitude)));
    if (track.has_pressure_altitude != 0 && (p.flags & kAltitudeMissing) == 0) {
        const int64_t difference = static_cast<int64_t>(p.pressure_altitude) * 10 - p.gps_altitude;
        // Pressure altitude is in metres and GPS altitude in decimetres, so the difference is in
        // decimetres and is rounded half away from zero. For example, 1000 m against 9876 dm gives
        // 124 dm, shown as 12; -125 dm is shown as -13.
        const int64_t metres = difference >= 0 ? (difference + 5) / 10 : -((5 - difference) / 10);
        cells.push_back(std::to_string(metres));
    } else {
        // An empty cell keeps the column count when the track has no pressure altitude or this fix
        // lacks it.
        cells.emplace_back();
    }
    if (p.segment_start()) {
        cells.emplace_back("START");
    } else {
        std::snprintf(text, sizeof text, "%.1f", speed_kmh);
        cells.emplace_back(text);
    }
    return cells;
}

std::vector<std::string> track_row_texts(const TrackLog& track, int index, bool utm) {
    double speed = 0.0, climb = 0.0;
    if (index >= 0 && index < track.count() && !track.points[static_cast<std::size_t>(index)].segment_start()) {
        // The climb rate is computed but not shown. An index out of range or a segment start
        // leaves the speed at 0.
        mean_rates_60s(track.points, index, speed, climb);
    }
    return track_row_texts(track, index, utm, speed);
}

std::vector<std::string> waypoint_row_texts(const Waypoint& waypoint, bool utm) {
    std::vector<std::string> cells;
    cells.reserve(8);
    cells.emplace_back(waypoint.id_text());
    append_position(cells, waypoint.latitude, waypoint.longitude, utm);
    cells.push_back(int_text(waypoint.altitude));
    // Only type 1 is marked, as "A".
    cells.emplace_back(waypoint.type == 1 ? "A" : "");
    cells.emplace_back(waypoint.comment_text());
    const SystemTime t = date_from_timestamp(waypoint.time);
    char text[48];
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    cells.emplace_back(text);
    return cells;
}

std::vector<std::string> track_column_titles(bool utm) {
    if (utm) return {"UTC date", "UTC time", "Zone", "Easting", "Northing", "H (GPS)", "H (B-G)", "km/h"};
    return {"UTC date", "UTC time", "Latitude", "Longitude", "H (GPS)", "H (B-G)", "km/h"};
}

std::vector<std::string> waypoint_column_titles(bool utm) {
    if (utm) return {"ID", "Zone", "Easting", "Northing", "Height", "T", "Name", "Time"};
    return {"ID", "Latitude", "Longitude", "Height", "T", "Name", "Time"};
}

}  // namespace zk
