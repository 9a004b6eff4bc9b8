// Magellan track logs: $PMGNTRK sentences with checksums.
#include <array>
#include <new>

#include "core/geodesy/nmea.h"
#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/app/boxes.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_readers.h"

namespace zk {

namespace {

// One $PMGNTRK sentence; false when it is malformed.
bool parse_trk(std::span<const std::string_view> f, int n, TrackPoint& p, bool& active) {
    // A sentence needs at least 11 fields: the tag, latitude and hemisphere, longitude and
    // hemisphere, altitude, unit, time, status, and the date at index 10.
    if (n < 11 || f[0] != "$PMGNTRK") return false;
    double lat = 0, lon = 0;
    // Each coordinate is joined with its hemisphere letter before parsing. The result is in
    // radians, as the conversion below shows.
    if (parse_ddmm_text(std::string(f[1]) + std::string(f[2]), CoordAxis::Latitude, lat) != 0) return false;
    if (parse_ddmm_text(std::string(f[3]) + std::string(f[4]), CoordAxis::Longitude, lon) != 0) return false;
    int64_t altitude = 0;
    if (!parse_whole(f[5], altitude) || altitude < -100000 || altitude > 100000) return false;
    int32_t altitude_dm = 0;
    if (f[6] == "M") {
        altitude_dm = static_cast<int32_t>(altitude * 10);
    } else if (f[6] == "F") {
        // Feet become decimetres by multiplying by 3.048 and rounding, so 100 feet gives 305.
        altitude_dm = static_cast<int32_t>(altitude * 3.048 + 0.5);
    } else {
        return false;
    }
    int32_t seconds = 0;
    double fraction = 0;
    if (parse_hhmmss_text(f[7], seconds, fraction) != 0) return false;
    int64_t date = 0;
    // The date is ddmmyy in exactly six digits: 150603 gives 15 June 2003. The year is always
    // taken as 2000 plus the last two digits.
    if (f[10].size() != 6 || !parse_whole(f[10], date) || date < 0 || date > 999999) return false;
    SystemTime t;
    t.day = static_cast<uint16_t>(date / 10000);
    t.month = static_cast<uint16_t>(date / 100 % 100);
    t.year = static_cast<uint16_t>(2000 + date % 100);
    if (t.day < 1 || t.day > 31 || t.month < 1 || t.month > 12) return false;
    t.hour = static_cast<uint16_t>(seconds / 3600);
    t.minute = static_cast<uint16_t>(seconds / 60 % 60);
    t.second = static_cast<uint16_t>(seconds % 60);
    // Only a status of "A" keeps the point; lines with other statuses must still parse.
    active = f[8] == "A";
    p = TrackPoint{};
    p.latitude = radians_to_semicircles(lat);
    p.longitude = radians_to_semicircles(lon);
    p.gps_altitude = altitude_dm;
    // A time fraction of half a second or more rounds up to the next second.
    p.time = timestamp_from_date(t) + (fraction >= 0.5 ? 1 : 0);
    return true;
}

}  // namespace

int read_magellan_track(App& app, std::string_view text, TrackRead& out) {
    constexpr std::string_view kCaption = "Decoding track log file";
    out = TrackRead{};
    const std::vector<std::string_view> lines = split_lines(text);
    try {
        out.points.reserve(1000);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = trim_blanks(lines[i]);
            // A $PMGNFMT line is skipped only when it is the first line.
            if (i == 0 && starts_with_text(line, "$PMGNFMT,")) continue;
            if (line.empty()) continue;
            std::array<std::string_view, 16> fields{};
            const int n = nmea_split(line, fields);
            bool ok = n > 0;
            // An END command stops reading, so anything after it is neither checked nor kept.
            if (ok && n >= 2 && fields[0] == "$PMGNCMD" && fields[1] == "END") break;
            TrackPoint p;
            bool active = false;
            ok = ok && parse_trk(std::span<const std::string_view>(fields.data(), fields.size()), n, p, active);
            // One bad line discards every point read so far.
            if (!ok) {
                error_box(app, "Bad line " + std::to_string(i + 1), kCaption);
                out.points.clear();
                return 0;
            }
            if (active) out.points.push_back(p);
        }
    } catch (const std::bad_alloc&) {
        error_box(app, "Memory allocation error", kCaption);
        out.points.clear();
        return 0;
    }
    // The first kept point starts the single segment.
    if (!out.points.empty()) out.points.front().flags = kSegmentStart;
    return static_cast<int>(out.points.size());
}

}  // namespace zk
