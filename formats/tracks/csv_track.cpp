// CSV track logs: fixed columns plus optional derived ones, and the reader
// that finds its columns from the header.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <new>

#include "core/geodesy/distance.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/utm.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/text_buffer.h"
#include "formats/common/xml_text.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"

namespace zk {

namespace {

// A failed geo_distance counts as 0 m.
double distance_m(const TrackPoint& a, const TrackPoint& b) {
    double d = 0;
    return geo_distance(semicircles_to_radians(a.latitude, a.longitude), semicircles_to_radians(b.latitude, b.longitude),
                        d) == 0
               ? d
               : 0.0;
}

// What the window of the last N seconds before position i covers.
struct Window {
    double distance = 0;      // [m] travelled
    double start_altitude = 0;
    GeoPosition start;        // [rad] the earlier end
};

// Running sums over the steps between consecutive positions, so that a window
// of any length costs one binary search. Steps between equal (or reversed)
// times count neither time nor distance.
class StepSums {
public:
    // Only a view of points is kept, so they must outlive the object. With an empty span (no
    // windowed column) nothing is computed.
    StepSums(std::span<const TrackPoint> points, bool pressure) : points_(points), pressure_(pressure) {
        time_.resize(points.size());
        distance_.resize(points.size());
        step_.resize(points.size());
        for (std::size_t j = 1; j < points.size(); ++j) {
            // The difference is taken in 64 bits, so a time earlier than its predecessor gives a
            // negative dt instead of wrapping.
            const int64_t dt = static_cast<int64_t>(points[j].time) - static_cast<int64_t>(points[j - 1].time);
            step_[j] = dt > 0 ? distance_m(points[j - 1], points[j]) : 0.0;
            // For example, times 100, 110, 105, 120 give time_ = 0, 10, 10, 25, and the step into
            // 105 adds no distance.
            time_[j] = time_[j - 1] + (dt > 0 ? dt : 0);
            distance_[j] = distance_[j - 1] + step_[j];
        }
    }

    Window window(std::size_t i, int seconds) const {
        Window w;
        // The step j (from j - 1 to j) in which the walk back from i reaches N seconds.
        const int64_t limit = time_[i] - seconds;
        // upper_bound returns the first index below i whose walked time exceeds limit, so time_[j
        // - 1] <= limit < time_[j], and dt below is always positive when j > 0. For example, with
        // time_ = 0, 10, 20, 30, i = 3 and 15 seconds: limit = 15, j = 2, dt = 10, share = (15 -
        // 10) / 10 = 0.5, so the window holds step 3 plus half of step 2.
        const std::size_t j = static_cast<std::size_t>(
            std::upper_bound(time_.begin(), time_.begin() + static_cast<std::ptrdiff_t>(i), limit) - time_.begin());
        // Here the track before i is shorter than the window, or i is 0. The window then starts at
        // the first position and covers less than the requested seconds.
        if (j == 0) {  // the walk reaches the first position
            w.distance = distance_[i];
            w.start_altitude = altitude(points_[0]);
            w.start = semicircles_to_radians(points_[0].latitude, points_[0].longitude);
            return w;
        }
        const TrackPoint& later = points_[j];
        const TrackPoint& earlier = points_[j - 1];
        const double dt = static_cast<double>(time_[j] - time_[j - 1]);
        const double share = (static_cast<double>(seconds) - static_cast<double>(time_[i] - time_[j])) / dt;
        w.distance = distance_[i] - distance_[j] + step_[j] * share;
        // share runs from 0 at the later end of step j to 1 at the earlier end, and the altitude
        // is interpolated linearly between them.
        w.start_altitude = altitude(later) - share * (altitude(later) - altitude(earlier));
        const GeoPosition a = semicircles_to_radians(later.latitude, later.longitude);
        const GeoPosition b = semicircles_to_radians(earlier.latitude, earlier.longitude);
        // The start position is interpolated linearly in latitude and longitude, in radians.
        w.start = {a.latitude + share * (b.latitude - a.latitude), a.longitude + share * (b.longitude - a.longitude)};
        return w;
    }

    double altitude(const TrackPoint& p) const {
        // Pressure altitudes are whole metres; GPS altitudes are decimetres, hence the 0.1.
        return pressure_ ? static_cast<double>(p.pressure_altitude) : p.gps_altitude * 0.1;
    }

private:
    std::span<const TrackPoint> points_;
    bool pressure_;
    std::vector<int64_t> time_;     // seconds walked from the first position
    std::vector<double> distance_;  // metres walked from the first position
    std::vector<double> step_;      // metres of the step ending at each position
};

}  // namespace

CsvColumns csv_columns_from_settings(const App& app) {
    const Settings& s = app.settings;
    CsvColumns c;
    c.absolute_time = s.number("CsvAbsTime") != 0;
    c.elapsed_time = s.number("CsvRelTime") != 0;
    c.distance_from_start = s.number("CsvRelDist") != 0;
    c.accumulated_distance = s.number("CsvAccDist") != 0;
    // Negative window lengths become 0, which turns the column off.
    c.bearing_seconds = std::max(0, s.number("CsvBearing"));
    c.speed_seconds = std::max(0, s.number("CsvSpeed"));
    c.vario_seconds = std::max(0, s.number("CsvVario"));
    c.bearing_400 = s.number("Csv400deg") != 0;
    return c;
}

std::string format_csv_track(std::span<const TrackPoint> points, const CsvColumns& c) {
    TextBuffer out(20000);
    out.append("Date/time,Latitude,Longitude,H-GPS,H-Baro");
    if (c.absolute_time) out.append(",AbsTime");
    if (c.elapsed_time) out.append(",RelTime");
    if (c.distance_from_start) out.append(",RelDist");
    if (c.accumulated_distance) out.append(",AccDist");
    if (c.bearing_seconds > 0) out.append(",Bearing");
    if (c.speed_seconds > 0) out.append(",Speed");
    if (c.vario_seconds > 0) out.append(",Vario");
    out.append("\r\n");
    bool pressure = false;
    // Pressure altitude is used for vario as soon as any position has a nonzero one; otherwise
    // vario uses the GPS altitude.
    for (const TrackPoint& p : points) pressure = pressure || p.pressure_altitude != 0;
    const bool windows = c.bearing_seconds > 0 || c.speed_seconds > 0 || c.vario_seconds > 0;
    const StepSums sums(windows ? points : std::span<const TrackPoint>(), pressure);
    double accumulated = 0;
    // The bearing carries over between rows, so a position that moved less than 10 m repeats the
    // last bearing.
    int bearing = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        const SystemTime t = date_from_timestamp(p.time);
        out.appendf("%d-%02d-%02dT%02d:%02d:%02dZ,", t.year, t.month, t.day, t.hour, t.minute, t.second);
        out.append(fixed(semicircles_to_degrees(p.latitude), 6) + "," + fixed(semicircles_to_degrees(p.longitude), 6));
        out.appendf(",%d,%d", decimetres_to_metres(p.gps_altitude), p.pressure_altitude);
        if (c.absolute_time) {
            out.appendf(",%d/%d/%d  %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
        }
        if (c.elapsed_time) {
            const uint32_t e = p.time - points[0].time;
            // Elapsed seconds print as hours:minutes:seconds; for example, 3725 gives "1:02:05".
            out.appendf(",%u:%02u:%02u", e / 3600, e / 60 % 60, e % 60);
        }
        // The running total adds every step, including those between equal times, which StepSums
        // skips.
        if (i > 0) accumulated += distance_m(points[i - 1], p);
        if (c.distance_from_start) out.append("," + fixed(distance_m(points[0], p) / 1000.0, 3));
        if (c.accumulated_distance) out.append("," + fixed(accumulated / 1000.0, 3));
        if (c.bearing_seconds > 0) {
            if (i == 0) {
                bearing = 0;
            } else {
                const Window w = sums.window(i, c.bearing_seconds);
                const GeoPosition here = semicircles_to_radians(p.latitude, p.longitude);
                double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                // Both ends are projected with the central meridian at the current longitude.
                // atan2(dx, dy) then measures clockwise from grid north: a move due east gives
                // 0.25 of a turn, which is 90 degrees, or 100 on the 400 scale.
                tm_project_local(w.start, here.longitude, x0, y0);
                tm_project_local(here, here.longitude, x1, y1);
                if (std::hypot(x1 - x0, y1 - y0) >= 10.0) {
                    double angle = std::atan2(x1 - x0, y1 - y0) / (2 * std::numbers::pi);
                    if (angle < 0) angle += 1.0;
                    const int circle = c.bearing_400 ? 400 : 360;
                    bearing = static_cast<int>(angle * circle);
                    // This keeps a value that rounds to a full circle from printing as 360 or 400.
                    if (bearing < 0 || bearing >= circle) bearing = 0;
                }
            }
            out.appendf(",%d", bearing);
        }
        if (c.speed_seconds > 0) {
            // Metres per second times 3.6 gives km/h. The divisor is always the requested length,
            // even when the track before i is shorter than that.
            const double speed = i == 0 ? 0.0 : sums.window(i, c.speed_seconds).distance * 3.6 / c.speed_seconds;
            out.append("," + fixed(speed, 1));
        }
        if (c.vario_seconds > 0) {
            double vario = 0;
            if (i > 0) {
                const double now_alt = sums.altitude(p);
                // Vario is metres per second over the window, from its interpolated start altitude
                // to the current one.
                vario = (now_alt - sums.window(i, c.vario_seconds).start_altitude) / c.vario_seconds;
            }
            out.append("," + fixed(vario, 1));
        }
        out.append("\r\n");
    }
    return out.take();
}

namespace {

constexpr std::size_t kMaxFields = 20;

// Collapses runs of blanks to one and trims the ends.
std::string tidy(std::string_view line) {
    std::string out;
    for (const char c : line) {
        const bool blank = c == ' ' || c == '\t';
        // Tabs become spaces, blanks at the start are dropped, and each run of blanks keeps one
        // space.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Splits a tidied line; false on a stray double quote or too many fields.
bool split_csv(std::string_view line, char separator, std::vector<std::string>& fields) {
    fields.clear();
    if (line.empty()) return true;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && line[at] == ' ') ++at;
        std::string field;
        // A quoted field may contain the separator. After the closing quote only blanks may come
        // before the next separator, and a quote inside an unquoted field fails.
        if (at < line.size() && line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) return false;
            field = line.substr(at + 1, close - at - 1);
            at = close + 1;
            while (at < line.size() && line[at] == ' ') ++at;
            if (at < line.size() && line[at] != separator) return false;
        } else {
            const std::size_t end = std::min(line.find(separator, at), line.size());
            field = line.substr(at, end - at);
            if (field.find('"') != std::string::npos) return false;
            at = end;
        }
        // A line may hold at most 20 fields; the 21st makes it fail.
        if (fields.size() >= kMaxFields) return false;
        fields.push_back(std::string(trim_blanks(field)));
        // A trailing separator yields one more, empty field: "a,b," splits into "a", "b" and "".
        if (at >= line.size()) return true;
        ++at;  // the separator
    }
}

struct CsvLayout {
    int time = -1, latitude = -1, longitude = -1, gps = -1, pressure = -1;
};

bool find_columns(const std::vector<std::string>& header, CsvLayout& l) {
    l = CsvLayout{};
    // Columns are searched in order, and for each column every key is tried, so the leftmost
    // column whose header contains any key wins. Matching is by substring: "DATE/TIME" matches
    // "TIME".
    const auto first = [&](std::initializer_list<std::string_view> keys) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            for (const std::string_view k : keys) {
                if (header[i].find(k) != std::string::npos) return static_cast<int>(i);
            }
        }
        return -1;
    };
    l.time = first({"TIME", "DATE"});
    l.latitude = first({"LATITUDE"});
    l.longitude = first({"LONGITUDE"});
    l.gps = first({"H-GPS", "ALTITUDE", "HEIGHT"});
    l.pressure = first({"H-BARO"});
    if (l.time < 0 || l.latitude < 0 || l.longitude < 0) return false;
    // The pressure column is left out of the duplicate check; a missing GPS column (-1) is skipped
    // by the c[a] >= 0 test.
    const int c[4] = {l.time, l.latitude, l.longitude, l.gps};
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            if (c[a] >= 0 && c[a] == c[b]) return false;
        }
    }
    return true;
}

}  // namespace

int read_csv_track(App& app, std::string_view text, TrackRead& out) {
    constexpr std::string_view kCaption = "Read CSV track log file";
    out = TrackRead{};
    const auto fail = [&](const std::string& message) {
        error_box(app, message, kCaption);
        out.points.clear();
        return 0;
    };
    const std::vector<std::string_view> lines = split_lines(text);
    // Only the first line is the header. It is tidied and upper-cased so the upper-case keys of
    // find_columns match any case.
    std::string header = lines.empty() ? std::string() : tidy(lines[0]);
    for (char& ch : header) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::vector<std::string> fields;
    CsvLayout layout;
    char separator = ',';
    // Headers longer than 200 characters are rejected outright. Otherwise a comma separator is
    // tried first and a semicolon second, and the separator that found the columns is used for
    // every row.
    bool found = header.size() <= 200 && split_csv(header, ',', fields) && find_columns(fields, layout);
    if (!found && header.size() <= 200) {
        separator = ';';
        found = split_csv(header, ';', fields) && find_columns(fields, layout);
    }
    if (!found) return fail("Could not determine items from header");
    try {
        out.points.reserve(1000);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // n is the 1-based line number in the file, used in the messages.
            const std::string n = std::to_string(i + 1);
            const std::string line = tidy(lines[i]);
            if (line.empty()) continue;  // a blank line holds no position
            if (!split_csv(line, separator, fields)) return fail("Error parsing line " + n);
            // A column that the row is too short to hold gives an empty field.
            const auto field = [&](int column) -> std::string_view {
                return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? fields[static_cast<std::size_t>(column)]
                                                                                       : std::string_view();
            };
            TrackPoint p;
            bool utc = false;
            // Whether the time named UTC is not used here.
            const int64_t stamp = parse_xml_time(field(layout.time), utc);
            if (stamp < 0) return fail("Error decoding time on line " + n);
            p.time = static_cast<uint32_t>(stamp);
            double v = 0;
            if (!parse_number(field(layout.latitude), v)) return fail("Error decoding latitude on line " + n);
            // The negated test also rejects NaN, and the bounds are strict, so exactly ±90 fails.
            if (!(v > -90 && v < 90)) return fail("Latitude out of range on line " + n);
            p.latitude = degrees_to_semicircles(v);
            if (!parse_number(field(layout.longitude), v)) return fail("Error decoding longitude on line " + n);
            if (!(v > -180 && v < 180)) return fail("Longitude out of range on line " + n);
            p.longitude = degrees_to_semicircles(v);
            if (layout.gps >= 0) {
                if (!parse_number(field(layout.gps), v) || std::fabs(v) > 100000) return fail("Bad GPS height data on line " + n);
                // Stored in decimetres, truncated toward zero.
                p.gps_altitude = static_cast<int32_t>(v * 10);
            }
            if (layout.pressure >= 0) {
                if (!parse_number(field(layout.pressure), v) || std::fabs(v) > 100000) {
                    return fail("Bad pressure height data on line " + n);
                }
                // Stored in whole metres, truncated toward zero.
                p.pressure_altitude = static_cast<int32_t>(v);
            }
            out.points.push_back(p);
        }
    } catch (const std::bad_alloc&) {
        return fail("Memory allocation error");
    }
    // Records whether the file had a pressure column at all, not whether its values are nonzero.
    out.pressure = layout.pressure >= 0;
    return static_cast<int>(out.points.size());
}

}  // namespace zk
