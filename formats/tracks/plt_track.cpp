// OziExplorer track point files (.plt).
#include <cerrno>

#include "core/geodesy/time_base.h"
#include "core/app/boxes.h"
#include "formats/common/text_buffer.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"

namespace zk {

namespace {
constexpr int kDelphiDayOfTimeBase = 32873;  // 1989-12-31 as days since 1899-12-30
constexpr double kSecondsPerDay = 86400.0;
}  // namespace

std::string format_plt_track(std::span<const TrackPoint> points, const SystemTime& now) {
    TextBuffer out(20000);
    out.append("OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n0,2,255,");
    out.appendf("%02d.%02d.%02d %02d:%02d:%02d", now.day, now.month, now.year % 100, now.hour, now.minute, now.second);
    out.append("                  ,0,0,2,8421376\r\n");
    out.appendf("%d\r\n", static_cast<int>(points.size()));
    for (const TrackPoint& p : points) {
        // gps_altitude is in decimetres, and 1 dm is 0.328084 ft: 1000 (100 m) gives 328.084,
        // which is written as 328.
        const int feet = static_cast<int>(p.gps_altitude * 0.328084 + 0.5);
        const SystemTime t = date_from_timestamp(p.time);
        out.append("  " + fixed(semicircles_to_degrees(p.latitude), 6) + ",  " +
                   fixed(semicircles_to_degrees(p.longitude), 6) + (p.segment_start() ? ",1," : ",0,"));
        out.appendf("%7d,", feet);
        // The day number counts days from 1899-12-30, with a fraction for the time of day: time
        // 86400 gives 32874.0000000.
        out.append(fixed(p.time / kSecondsPerDay + kDelphiDayOfTimeBase, 7) + ", ");
        out.appendf("%02d-%s-%02d, %02d:%02d:%02d\r\n", t.day, std::string(month_lower(t.month)).c_str(), t.year % 100,
                    t.hour, t.minute, t.second);
    }
    return out.take();
}

int read_plt_track(App& app, std::string_view text, TrackRead& out) {
    constexpr std::string_view kCaption = "Decoding track log file";
    out = TrackRead{};
    const std::vector<std::string_view> lines = split_lines(text);
    const auto fail = [&](const std::string& message) {
        error_box(app, message, kCaption);
        out.points.clear();
        return 0;
    };
    const auto bad_line = [&](std::size_t index) { return fail("Bad line " + std::to_string(index + 1)); };
    if (lines.empty()) return fail("Missing format line (1)");
    if (!starts_with_text(lines[0], "OziExplorer Track Point File")) return fail("Bad format line (1)");
    if (lines.size() < 2) return fail("Missing map datum line (2)");
    if (trim_blanks(lines[1]) != "WGS 84") return fail("Bad map datum line (2)");
    if (lines.size() < 6) return fail("Missing line(s)");
    int64_t count = 0;
    if (!parse_whole(lines[5], count) || count < 0) return bad_line(5);
    // Other programs write 0 here and leave the count to the point lines that follow.
    std::size_t end = lines.size();
    while (count == 0 && end > 6 && trim_blanks(lines[end - 1]).empty()) --end;
    // With a positive count, exactly that many point lines are read and any later lines are
    // ignored. With 0, every line up to the last nonblank one is read.
    if (count > 0) {
        if (lines.size() - 6 < static_cast<std::size_t>(count)) return fail("Missing line(s)");
        end = 6 + static_cast<std::size_t>(count);
    }
    // Having no point lines at all is reported against the count line.
    if (end == 6) return bad_line(5);
    try {
        out.points.reserve(end - 6);
    } catch (const std::bad_alloc&) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return 0;
    }
    for (std::size_t i = 6; i < end; ++i) {
        const std::vector<std::string_view> f = split_fields(lines[i], ',');
        double lat = 0, lon = 0, feet = 0, date = 0;
        // Fields 0, 1, 3 and 4 are parsed as latitude, longitude, feet and the day number. Any
        // further fields are not checked.
        if (f.size() < 5 || !parse_number(f[0], lat) || !parse_number(f[1], lon) || !parse_number(f[3], feet) ||
            !parse_number(f[4], date)) {
            return bad_line(i);
        }
        // Latitude and longitude must lie strictly inside their ranges, feet within -2000..30000,
        // and the day number no earlier than the time base.
        if (!(lat > -90 && lat < 90) || !(lon > -180 && lon < 180) || feet < -2000 || feet > 30000 ||
            date < kDelphiDayOfTimeBase || date >= 82583) {
            return bad_line(i);
        }
        TrackPoint p;
        p.latitude = degrees_to_semicircles(lat);
        p.longitude = degrees_to_semicircles(lon);
        // Day numbers become seconds after the base, rounded: 32874.5 gives 129600.
        p.time = static_cast<uint32_t>((date - kDelphiDayOfTimeBase) * kSecondsPerDay + 0.5);
        // Feet times 3.048 gives decimetres, so 100 feet becomes 305.
        p.gps_altitude = static_cast<int32_t>(feet * 3.048 + 0.5);
        out.points.push_back(p);
    }
    // At least one point exists here because end is past 6. Only the first point is marked as a
    // segment start.
    out.points.front().flags = kSegmentStart;
    return static_cast<int>(out.points.size());
}

}  // namespace zk
