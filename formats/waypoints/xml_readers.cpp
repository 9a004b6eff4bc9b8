// The XML waypoint readers (GPX, Google Earth) and the MapSource reader.
#include <cerrno>
#include <cmath>
#include <new>

#include "core/geodesy/waypoint_text.h"
#include "core/app/boxes.h"
#include "formats/common/xml_text.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/mps_file.h"
#include "formats/tracks/xml_walk.h"
#include "formats/waypoints/waypoint_readers.h"

namespace zk {

namespace {

// Asks for the id of waypoint n. 1: id holds it; otherwise the element
// handler's result: 0 skips the waypoint, -1 stops the file after a cancel
// (cancelled is set) or a bad id (reported under caption).
int take_waypoint_id(WaypointReadContext& context, std::string_view text, const std::string& n,
                     std::string_view caption, bool& cancelled, std::string& id) {
    // Turns read_waypoint_id's four results into the element handler's convention. kIdBad and any
    // unexpected value fall to the default and show a message; a cancel shows none.
    switch (read_waypoint_id(context, text, id)) {
    case kIdTaken:
        return 1;
    case kIdSkip:
        return 0;
    case kIdCancel:
        cancelled = true;
        return -1;
    default:
        error_box(context.app, "Bad ID for waypoint " + n, caption);
        return -1;
    }
}

// The whole path must match element by element, so a deeper element under the same prefix does not
// count.
bool path_is(const std::vector<std::string_view>& path, std::initializer_list<std::string_view> want) {
    return path.size() == want.size() && std::equal(want.begin(), want.end(), path.begin());
}

bool equals_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Each byte is cast to unsigned char before toupper, because a negative char value is
        // undefined for it; the match is case-insensitive ASCII, as used for the AIRPORT type.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

int read_gpx_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    constexpr std::string_view kCaption = "Parsing waypoint file";
    // out is cleared first and filled only from found once the whole walk succeeds, so every
    // failure leaves it empty.
    out.clear();
    std::vector<Waypoint> found;
    bool cancelled = false;
    // The waypoint being read.
    std::string_view attributes, name, cmt, desc, type, time, ele;
    bool have_name = false, have_cmt = false, have_desc = false, have_time = false, have_ele = false;
    int number = 0;

    const auto fail = [&](const std::string& message) {
        error_box(context.app, message, kCaption);
        return -1;
    };
    XmlWalkHandlers handlers;
    // Each wpt start resets the have flags. type has no flag, so it is cleared here instead, and
    // an old value cannot carry over to the next waypoint.
    handlers.open = [&](const std::vector<std::string_view>& path, const XmlTag& tag) {
        if (path_is(path, {"gpx", "wpt"})) {
            ++number;
            attributes = tag.attributes;
            have_name = have_cmt = have_desc = have_time = have_ele = false;
            type = {};
        }
        return 0;
    };
    handlers.close = [&](const std::vector<std::string_view>& path, std::string_view content) {
        // Children of wpt are only recorded here; a repeated child keeps its last content. The
        // waypoint is built when the wpt element itself closes.
        if (path.size() == 3 && path[0] == "gpx" && path[1] == "wpt") {
            const std::string_view child = path[2];
            if (child == "name") name = content, have_name = true;
            else if (child == "cmt") cmt = content, have_cmt = true;
            else if (child == "desc") desc = content, have_desc = true;
            else if (child == "type") type = content;
            else if (child == "time") time = content, have_time = true;
            else if (child == "ele") ele = content, have_ele = true;
            return 0;
        }
        // Any close other than a direct gpx/wpt ends here.
        if (!path_is(path, {"gpx", "wpt"})) return 0;
        const std::string n = std::to_string(number);
        // With no attributes at all, the message names missing position data rather than a bad
        // latitude.
        if (trim_blanks(attributes).empty()) return fail("Missing position data for waypoint " + n);
        Waypoint w;
        std::string value;
        double degrees = 0;
        // The bounds are open and written as negated comparisons, so a NaN, or exactly 90 or -90,
        // is refused just like an out-of-range value.
        if (xml_attribute(attributes, "lat", value, 40) != 0 || !parse_number(value, degrees) || !(degrees > -90) ||
            !(degrees < 90)) {
            return fail("Missing/bad latitude data in waypoint " + n);
        }
        w.latitude = degrees_to_semicircles(degrees);
        if (xml_attribute(attributes, "lon", value, 40) != 0 || !parse_number(value, degrees) || !(degrees > -180) ||
            !(degrees < 180)) {
            return fail("Missing/bad longitude data in waypoint " + n);
        }
        w.longitude = degrees_to_semicircles(degrees);
        // A name is required and must not be blank; the id comes from it.
        if (!have_name || trim_blanks(name).empty()) return fail("Missing name data for waypoint " + n);
        std::string id;
        const int taken = take_waypoint_id(context, xml_unescape(trim_blanks(name)), n, kCaption, cancelled, id);
        // 0 skips this waypoint and lets the walk go on; -1 stops the walk.
        if (taken != 1) return taken;
        w.set_id(id);
        // cmt wins over desc, and neither present gives an empty comment.
        const std::string_view comment = have_cmt ? cmt : have_desc ? desc : std::string_view();
        w.set_comment(normalise_comment(xml_unescape(comment)));
        w.type = equals_any_case(trim_blanks(type), "AIRPORT") ? 1 : 0;
        // A waypoint with no time element gets the read's time base; a time that fails to parse
        // (negative stamp) fails the file.
        w.time = context.now;
        if (have_time) {
            bool utc = false;
            const int64_t stamp = parse_xml_time(trim_blanks(time), utc);
            if (stamp < 0) return fail("Bad time data for waypoint " + n);
            w.time = static_cast<uint32_t>(stamp);
        }
        if (have_ele) {
            double metres = 0;
            if (!parse_number(ele, metres) || std::fabs(metres) > kWaypointAltitudeLimit) return fail("Bad height data for waypoint " + n);
            // Adds 0.5 and truncates toward zero: 12.5 m gives 13, 12.4 m gives 12.
            w.altitude = static_cast<int32_t>(metres + 0.5);
        }
        // A failed allocation becomes a message and -1 instead of an escaping exception.
        try {
            found.push_back(w);
        } catch (const std::bad_alloc&) {
            return fail("Memory allocation error");
        }
        return 0;
    };
    // A cancelled read returns -1 without any message, as the header promises.
    if (xml_walk(context.app, text, kCaption, handlers) != 0 || cancelled) return -1;
    out = std::move(found);
    return static_cast<int>(out.size());
}

namespace {

// Longitude, latitude and optional altitude, separated by ','.
bool parse_kml_coordinates(std::string_view text, Waypoint& w) {
    const std::string tidy = collapsed(text);
    const std::vector<std::string_view> parts = split_fields(tidy, ',');
    double lon = 0, lat = 0, altitude = 0;
    // Two or three fields are accepted, longitude first; four or more fail.
    if (parts.size() < 2 || parts.size() > 3 || !parse_number(parts[0], lon) || !parse_number(parts[1], lat)) return false;
    if (parts.size() == 3 && (!parse_number(parts[2], altitude) || std::fabs(altitude) > kWaypointAltitudeLimit)) return false;
    // Strict bounds refuse NaN and exactly ±180 or ±90.
    if (!(std::fabs(lon) < 180) || !(std::fabs(lat) < 90)) return false;
    w.latitude = degrees_to_semicircles(lat);
    w.longitude = degrees_to_semicircles(lon);
    // Rounds half away from zero: -12.5 gives -13 and 12.5 gives 13. With no third field the
    // altitude is 0.
    w.altitude = static_cast<int32_t>(altitude + (altitude < 0 ? -0.5 : 0.5));
    return true;
}

}  // namespace

int read_kml_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    constexpr std::string_view kCaption = "Parsing waypoint file";
    out.clear();
    std::vector<Waypoint> found;
    bool cancelled = false;
    // Set only when the folder's name element closes with "Waypoints", and reset each time a
    // folder opens. Placemarks that come before the folder's name are therefore ignored.
    bool waypoint_folder = false;
    int number = 0;
    std::string name, description, coordinates;
    bool have_name = false, have_coordinates = false;

    const auto fail = [&](const std::string& message) {
        error_box(context.app, message, kCaption);
        return -1;
    };
    const std::initializer_list<std::string_view> placemark = {"kml", "Document", "Folder", "Placemark"};
    XmlWalkHandlers handlers;
    handlers.open = [&](const std::vector<std::string_view>& path, const XmlTag&) {
        if (path_is(path, {"kml", "Document", "Folder"})) waypoint_folder = false;
        // Each placemark in the waypoint folder starts with empty fields.
        if (waypoint_folder && path_is(path, placemark)) {
            ++number;
            have_name = have_coordinates = false;
            name.clear();
            description.clear();
            coordinates.clear();
        }
        return 0;
    };
    handlers.close = [&](const std::vector<std::string_view>& path, std::string_view content) {
        if (path_is(path, {"kml", "Document", "Folder", "name"})) {
            waypoint_folder = trim_blanks(content) == "Waypoints";
            return 0;
        }
        // Only elements inside a placemark of the waypoint folder go further.
        if (!waypoint_folder || path.size() < 4 || !std::equal(placemark.begin(), placemark.end(), path.begin())) return 0;
        if (path.size() == 5 && path[4] == "name") {
            // The name is unescaped here, so the id below takes it already unescaped.
            name = xml_unescape(content);
            have_name = true;
        } else if (path.size() == 5 && path[4] == "description") {
            description = xml_unescape(content);
        } else if (path.size() == 6 && path[4] == "Point" && path[5] == "coordinates") {
            coordinates = std::string(content);
            have_coordinates = true;
        }
        // Only the placemark's own close builds a waypoint.
        if (path.size() != 4) return 0;
        const std::string n = std::to_string(number);
        // Name and coordinates are required; the description is optional.
        if (!have_name || !have_coordinates) return fail("Missing tag(s) for waypoint " + n);
        if (trim_blanks(name).empty() || trim_blanks(coordinates).empty()) return fail("Missing data for waypoint " + n);
        Waypoint w;
        std::string id;
        const int taken = take_waypoint_id(context, trim_blanks(name), n, kCaption, cancelled, id);
        if (taken != 1) return taken;
        w.set_id(id);
        // The error names the waypoint by its accepted id rather than its number.
        if (!parse_kml_coordinates(coordinates, w)) return fail("Bad <coordinates> in waypoint " + id);
        w.set_comment(normalise_comment(trim_blanks(description)));
        // KML gives no time, so each waypoint gets the read's time base.
        w.time = context.now;
        try {
            found.push_back(w);
        } catch (const std::bad_alloc&) {
            return fail("Memory allocation error");
        }
        return 0;
    };
    if (xml_walk(context.app, text, kCaption, handlers) != 0 || cancelled) return -1;
    out = std::move(found);
    return static_cast<int>(out.size());
}

int read_mps_waypoints(WaypointReadContext& context, std::string_view bytes, std::vector<Waypoint>& out) {
    constexpr std::string_view kCaption = "Decoding MapSource file";
    out.clear();
    MpsContent content;
    std::string error;
    try {
        // parse_mps fills error, which is shown as it is under this caption.
        if (parse_mps(bytes, content, error) != 0) {
            error_box(context.app, error, kCaption);
            return -1;
        }
        for (std::size_t i = 0; i < content.waypoints.size(); ++i) {
            const MpsWaypoint& m = content.waypoints[i];
            Waypoint w;
            std::string id;
            // A skip leaves the waypoint out and goes on. Cancel and bad id both clear out,
            // because waypoints are pushed into it directly as they are read.
            switch (read_waypoint_id(context, m.id, id)) {
            case kIdTaken:
                break;
            case kIdSkip:
                continue;
            case kIdCancel:
                out.clear();
                return -1;
            default:
                // Numbered by position in the file from 1, counting skipped waypoints.
                error_box(context.app, "Bad ID for waypoint " + std::to_string(i + 1), kCaption);
                out.clear();
                return -1;
            }
            w.set_id(id);
            w.set_comment(normalise_comment(m.comment));
            w.latitude = m.latitude;
            w.longitude = m.longitude;
            w.altitude = m.altitude;
            out.push_back(w);
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation anywhere in parsing or building is reported as the system error
        // ENOMEM.
        system_error_box(context.app, "Waypoint memory allocation", ENOMEM);
        out.clear();
        return -1;
    }
    return static_cast<int>(out.size());
}

}  // namespace zk
