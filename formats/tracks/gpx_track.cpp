// GPX 1.1 tracks.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/text_buffer.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"
#include "formats/tracks/xml_walk.h"

namespace zk {

namespace {

// Formats a timestamp as date and time, e.g. "2003-11-06T16:01:32", adding "Z" only when zone is
// set. The result is copied out of the stack buffer on return.
std::string time_text(uint32_t time, bool zone) {
    const SystemTime t = date_from_timestamp(time);
    char text[48];
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d%s", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, zone ? "Z" : "");
    return text;
}

}  // namespace

// Builds the XML declaration, the opening gpx element with its namespaces, and the metadata block.
// The gpx element is left open. Lines end in CR LF, the time is written as UTC with Z, and the
// bounds use six decimals.
std::string gpx_head(const SystemTime& now, double min_lat, double min_lon, double max_lat, double max_lon) {
    TextBuffer out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    out.append("<gpx\r\n");
    out.append("     xmlns=\"http://www.topografix.com/GPX/1/1\"\r\n");
    out.appendf("     creator=\"Zentrak %d.%02d\"\r\n", kCreatorVersionMajor, kCreatorVersionMinor);
    out.append("     version=\"1.1\"\r\n");
    out.append("     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n");
    out.append("     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
               "http://www.topografix.com/GPX/1/1/gpx.xsd\">\r\n");
    out.append("  <metadata>\r\n");
    out.append("    <link href=\"http://www.topografix.com/GPX/1/1\">\r\n");
    out.append("      <text>GPX 1.1</text>\r\n");
    out.append("    </link>\r\n");
    out.appendf("    <time>%d-%02d-%02dT%02d:%02d:%02dZ</time>\r\n", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
    out.append("    <bounds minlat=\"" + fixed(min_lat, 6) + "\" minlon=\"" + fixed(min_lon, 6) + "\" maxlat=\"" +
               fixed(max_lat, 6) + "\" maxlon=\"" + fixed(max_lon, 6) + "\"/>\r\n");
    out.append("  </metadata>\r\n");
    return out.take();
}

std::string format_gpx_track(std::span<const TrackPoint> points, const SystemTime& now) {
    TextBuffer out;
    out.append(gpx_head_around(points, now));
    // All points go into one track with a fixed name and a single segment, in the order given.
    out.append("  <trk>\r\n    <name>Track 001</name>\r\n    <trkseg>\r\n");
    for (const TrackPoint& p : points) {
        out.append("      <trkpt lat=\"" + fixed(semicircles_to_degrees(p.latitude), 6) + "\" lon=\"" +
                   fixed(semicircles_to_degrees(p.longitude), 6) + "\">\r\n");
        // gps_altitude is in decimetres, so 1234 is written as 123.4 metres.
        out.append("        <ele>" + fixed(p.gps_altitude * 0.1, 1) + "</ele>\r\n");
        out.append("        <time>" + time_text(p.time, true) + "</time>\r\n");
        out.append("      </trkpt>\r\n");
    }
    out.append("    </trkseg>\r\n  </trk>\r\n</gpx>\r\n");
    return out.take();
}

// Reads using two callbacks from xml_walk, keyed on the element path from the root. Opening a
// trkseg starts a segment; opening a trkpt inside it captures its attributes. Closing the trkpt's
// time or ele child stores their text, and closing the trkpt turns all of that into a point.
// Returns the point count of the chosen segment, or 0 on any failure or cancel.
int read_gpx_track(App& app, std::string_view text, TrackRead& out) {
    constexpr std::string_view kCaption = "Parsing track log file";
    // Opening a segment beyond this count fails the read.
    constexpr std::size_t kMaxSegments = 100;
    out = TrackRead{};
    std::vector<std::vector<TrackPoint>> segments;
    bool in_segment = false;
    // The position being read.
    bool have_attributes = false, have_time = false;
    std::string_view attributes, time, ele;
    bool have_ele = false;

    // Shows the message and makes the calling callback return -1.
    const auto fail = [&](const std::string& message) {
        error_box(app, message, kCaption);
        return -1;
    };
    // Paths match only when they are equal in both length and names, so a trkpt nested at another
    // depth is not taken for a point.
    const auto is_path = [](const std::vector<std::string_view>& path, std::initializer_list<std::string_view> want) {
        return path.size() == want.size() && std::equal(want.begin(), want.end(), path.begin());
    };
    XmlWalkHandlers handlers;
    handlers.open = [&](const std::vector<std::string_view>& path, const XmlTag& tag) {
        if (is_path(path, {"gpx", "trk", "trkseg"})) {
            if (segments.size() >= kMaxSegments) return fail("Too many track segments");
            segments.emplace_back();
            in_segment = true;
        } else if (in_segment && is_path(path, {"gpx", "trk", "trkseg", "trkpt"})) {
            attributes = tag.attributes;
            have_attributes = true;
            // Each new trkpt clears the time and ele kept from the previous one, so those values
            // never carry over between points.
            have_time = have_ele = false;
            time = ele = {};
        }
        return 0;
    };
    handlers.close = [&](const std::vector<std::string_view>& path, std::string_view content) {
        // A five-level path below gpx/trk/trkseg/trkpt is a child of a point. Only time and ele
        // are kept; other children are ignored.
        if (path.size() == 5 && is_path({path.begin(), path.begin() + 4}, {"gpx", "trk", "trkseg", "trkpt"})) {
            if (path[4] == "time") {
                have_time = true;
                time = content;
            } else if (path[4] == "ele") {
                have_ele = true;
                ele = content;
            }
            return 0;
        }
        if (is_path(path, {"gpx", "trk", "trkseg"})) {
            in_segment = false;
            // A segment that produced no points is dropped, so every kept segment has a first
            // point to label it in the selection list.
            if (segments.back().empty()) segments.pop_back();
            return 0;
        }
        // What remains is the close of a trkpt, which builds the point.
        if (!is_path(path, {"gpx", "trk", "trkseg", "trkpt"})) return 0;
        std::vector<TrackPoint>& segment = segments.back();
        // n is the one-based number the point would have in its segment, e.g. "3" when two points
        // are already kept.
        const std::string n = std::to_string(segment.size() + 1);
        if (!have_attributes || !have_time) return fail("Missing tag(s) for position " + n);
        if (trim_blanks(attributes).empty() || trim_blanks(time).empty()) return fail("Missing data for position " + n);
        bool utc = false;
        // A negative result marks a time that could not be parsed.
        const int64_t stamp = parse_xml_time(trim_blanks(time), utc);
        if (stamp < 0) return fail("Bad time data for position " + n);
        TrackPoint p;
        p.time = static_cast<uint32_t>(stamp);
        if (have_ele) {
            double metres = 0;
            // Heights are accepted in metres within plus or minus 100000 and truncated to
            // decimetres, so 123.45 becomes 1234. Without an ele element the point keeps its
            // default altitude.
            if (!parse_number(ele, metres) || metres < -100000 || metres > 100000) {
                return fail("Bad height data for position " + n);
            }
            p.gps_altitude = static_cast<int32_t>(metres * 10);
        }
        std::string value;
        double degrees = 0;
        // The negated comparisons also reject NaN. Latitude must lie in -90..90 and longitude in
        // -180..180, both inclusive.
        if (xml_attribute(attributes, "lat", value, 40) != 0 || !parse_number(value, degrees) || !(degrees >= -90) ||
            !(degrees <= 90)) {
            return fail("Missing/bad latitude data in position " + n);
        }
        p.latitude = degrees_to_semicircles(degrees);
        if (xml_attribute(attributes, "lon", value, 40) != 0 || !parse_number(value, degrees) || !(degrees >= -180) ||
            !(degrees <= 180)) {
            return fail("Missing/bad longitude data in position " + n);
        }
        p.longitude = degrees_to_semicircles(degrees);
        try {
            segment.push_back(p);
        } catch (const std::bad_alloc&) {
            return fail("Memory allocation error");
        }
        return 0;
    };
    // A nonzero result from the walk ends the read with 0 points.
    if (xml_walk(app, text, kCaption, handlers) != 0) return 0;
    if (segments.empty()) {
        error_box(app, "No tracks found", kCaption);
        return 0;
    }
    std::size_t chosen = 0;
    // With several segments, the user picks one from rows labelled with the date and time of each
    // segment's first point.
    if (segments.size() > 1) {
        std::vector<std::string> rows;
        for (const auto& s : segments) {
            const SystemTime t = date_from_timestamp(s.front().time);
            char row[48];
            std::snprintf(row, sizeof row, "%d-%02d-%02d   %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
            rows.emplace_back(row);
        }
        const int answer = app.ui->select_track_dialog(rows);
        // -1 is taken as a cancel and returns silently. Any other index outside the list is
        // reported as a dialog error.
        if (answer == -1) return 0;
        if (answer < 0 || answer >= static_cast<int>(rows.size())) {
            error_box(app, "Dialog box error", kCaption);
            return 0;
        }
        chosen = static_cast<std::size_t>(answer);
    }
    // Points in the segments not chosen are discarded.
    out.points = std::move(segments[chosen]);
    return static_cast<int>(out.points.size());
}

}  // namespace zk
