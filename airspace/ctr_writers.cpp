/*
 * Builds CTR output texts in memory with CRLF line endings: OpenAir with the stored segments or
 * with polygons, one commented OpenAir CTR, GPX 1.1 with Garmin extensions, and a JavaScript
 * function for the Google Maps API that uses encoded polylines. The polygon writers get their
 * points from a PolygonSource the caller provides, called once per CTR with number 0. A negative
 * result clears text and returns -1; otherwise text is replaced with the whole output. Segment
 * positions are used as degrees, while Waypoint positions are converted from semicircles first.
 */
#include "airspace/ctr_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "airspace/ctr_text.h"
#include "core/geodesy/units.h"
#include "formats/tracks/track_writers.h"

namespace zk::airspace {

namespace {

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, so longer output is cut to the 255 bytes that fit in
    // line.
    if (n > 0) out.append(line, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof line) - 1)));
}

struct Dms {
    int degrees, minutes, seconds;
    char hemisphere;
};

Dms dms_of(double value, char positive, char negative) {
    // Rounds to the nearest second through tenths of a second. 47.5 degrees gives 1710000 tenths,
    // then 171000 seconds, then 47:30:00.
    const long long tenths = std::llround(std::fabs(value) * 36000.0);
    const long long seconds = (tenths + 5) / 10;
    return {static_cast<int>(seconds / 3600), static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60),
            value < 0.0 ? negative : positive};
}

// Converts metres to nautical miles for the DC and DA radii; 1000 m is written as "DC 0.5399".
double nautical_miles(int32_t metres) { return metres * 0.000539903; }

void segment_lines(std::string& out, const Ctr& ctr) {
    for (const CtrSegment& s : ctr.segments) {
        switch (s.kind) {
        case kCtrPoint:
            out += "DP " + openair_position(s.latitude, s.longitude) + "\r\n";
            break;
        case kCtrCircle:
            out += "V X=" + openair_position(s.latitude, s.longitude) + "\r\n";
            appendf(out, "DC %.4f\r\n", nautical_miles(s.radius));
            break;
        case kCtrArcByEnds:
            appendf(out, "V D=%c\r\n", s.direction);
            out += "V X=" + openair_position(s.latitude, s.longitude) + "\r\n";
            out += "DB " + openair_position(s.start_latitude, s.start_longitude) + ",  " +
                   openair_position(s.end_latitude, s.end_longitude) + "\r\n";
            break;
        case kCtrArcByAngles:
            appendf(out, "V D=%c\r\n", s.direction);
            out += "V X=" + openair_position(s.latitude, s.longitude) + "\r\n";
            appendf(out, "DA %.4f, %.2f, %.2f\r\n", nautical_miles(s.radius), s.start_bearing, s.end_bearing);
            break;
        default:
            break;
        }
    }
}

// A CTR without class text has no AC line (an empty one does not read back);
// a file with such CTRs opens each CTR with AN instead, so that it reads back
// in the style where AN opens the CTR.
bool needs_an_first(std::span<const Ctr> ctrs) {
    // A single CTR without class text switches the whole file to AN-first headers.
    for (const Ctr& ctr : ctrs) {
        if (ctr.class_text.empty()) return true;
    }
    return false;
}

void header_lines(std::string& out, const Ctr& ctr, bool an_first) {
    if (an_first) {
        out += "AN " + ctr.name + "\r\n";
        if (!ctr.class_text.empty()) out += "AC " + ctr.class_text + "\r\n";
    } else {
        out += "AC " + ctr.class_text + "\r\n";
        // A file may end with an airspace without a name; an empty AN record
        // would make that file unreadable.
        if (!ctr.name.empty()) out += "AN " + ctr.name + "\r\n";
    }
    out += "AL " + ctr.floor_text + "\r\n";
    out += "AH " + ctr.ceiling_text + "\r\n";
}

double degrees_of(int32_t semicircles) { return semicircles_to_degrees(semicircles); }

// Bytes of 128 or more as Latin-1 in UTF-8.
void append_latin1(std::string& out, unsigned char c) {
    // For bytes 128 to 255, c >> 6 is 2 or 3, which gives the two-byte UTF-8 form; 0xE9 becomes
    // 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// GPX text: control bytes dropped, '&' and '<' as entities, so that the file stays well formed.
std::string gpx_escaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128) {
            append_latin1(out, c);
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c >= 0x20 || c == '\t') {
            out += ch;
        }
    }
    return out;
}

// Script text. In comments only the name conversion applies; inside a
// single-quoted string quotes and backslashes are escaped too.
std::string google_escaped(std::string_view text, bool in_string) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128) {
            append_latin1(out, c);
        } else if (c == '<') {
            out += "&lt";
        } else if (in_string && (c == '\'' || c == '\\')) {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 || c == '\t') {
            out += ch;
        }
    }
    return out;
}

void encode_value(std::string& out, long long value) {
    // Doubles the value and inverts it when negative, so the sign sits in the low bit. Five-bit
    // chunks then go out low-first, with 0x20 marking that more chunks follow, and each chunk is
    // offset by 63 into printable ASCII. -1 becomes 1 and is written as '@'. 17 becomes 34 and is
    // written as "a@".
    unsigned long long v = value < 0 ? ~(static_cast<unsigned long long>(value) << 1)
                                     : static_cast<unsigned long long>(value) << 1;
    while (v >= 0x20) {
        out += static_cast<char>((0x20 | (v & 0x1F)) + 63);
        v >>= 5;
    }
    out += static_cast<char>(v + 63);
}

}  // namespace

std::string openair_position(double latitude, double longitude) {
    const Dms lat = dms_of(latitude, 'N', 'S');
    const Dms lon = dms_of(longitude, 'E', 'W');
    char text[64];
    // Writes the form D:MM:SS H, with two blanks between latitude and longitude, for example
    // "47:30:00 N  8:05:00 E".
    std::snprintf(text, sizeof text, "%d:%02d:%02d %c  %d:%02d:%02d %c", lat.degrees, lat.minutes, lat.seconds,
                  lat.hemisphere, lon.degrees, lon.minutes, lon.seconds, lon.hemisphere);
    return text;
}

std::string format_openair(std::span<const Ctr> ctrs) {
    std::string out;
    out.reserve(10000);
    const bool an_first = needs_an_first(ctrs);
    bool first = true;
    for (const Ctr& ctr : ctrs) {
        // A blank line separates consecutive CTRs; nothing precedes the first or follows the last.
        if (!first) out += "\r\n";
        first = false;
        header_lines(out, ctr, an_first);
        segment_lines(out, ctr);
    }
    return out;
}

int format_openair_polygons(std::span<const Ctr> ctrs, const PolygonSource& polygon, std::string& text) {
    std::string out;
    out.reserve(10000);
    std::vector<Waypoint> points;
    const bool an_first = needs_an_first(ctrs);
    bool first = true;
    for (const Ctr& ctr : ctrs) {
        // The same points vector is passed to the source for every CTR. On failure the partly
        // built output is discarded and text is cleared.
        if (polygon(ctr, 0, points) < 0) {
            text.clear();
            return -1;
        }
        if (!first) out += "\r\n";
        first = false;
        header_lines(out, ctr, an_first);
        for (const Waypoint& p : points) {
            out += "DP " + openair_position(degrees_of(p.latitude), degrees_of(p.longitude)) + "\r\n";
        }
    }
    text = std::move(out);
    return 0;
}

std::string format_openair_commented(const Ctr& ctr) {
    std::string out;
    // Without class text, AN opens the record just as in the AN-first file style, and the AC line
    // is left out.
    if (ctr.class_text.empty()) {
        out += "*Airspace name\r\nAN " + ctr.name + "\r\n";  // an empty AC line would not read back
    } else {
        out += "*Airspace category\r\nAC " + ctr.class_text + "\r\n";
        out += "*Airspace name\r\nAN " + ctr.name + "\r\n";
    }
    out += "*Airspace floor (Remark)\r\nAL " + ctr.floor_text + "\r\n";
    out += "*Airspace ceiling\r\nAH " + ctr.ceiling_text + "\r\n";
    out += "*Use records V, DP, DA, DB or DC\r\n";
    out += "*Pos. formats: DD.dd... or DD:MM.mm... or DD:MM:SS\r\n";
    segment_lines(out, ctr);
    return out;
}

int format_ctr_gpx(std::span<const Ctr> ctrs, const PolygonSource& polygon, const SystemTime& now,
                   std::string& text) {
    std::string head;
    head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    head += "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"\r\n";
    head += "     xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\"\r\n";
    appendf(head, "     creator=\"Zentrak %d.%02d\"\r\n", kCreatorVersionMajor, kCreatorVersionMinor);
    head += "     version=\"1.1\"\r\n";
    head += "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n";
    head += "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\r\n";
    head += "\r\n  <metadata>\r\n";
    head += "    <link href=\"https://zentrak.org/\">\r\n      <text>Zentrak</text>\r\n    </link>\r\n";
    appendf(head, "    <time>%d-%02d-%02dT%02d:%02d:%02dZ</time>\r\n", now.year, now.month, now.day, now.hour,
            now.minute, now.second);
    // The bounds attributes are appended only after the body loop, because they need every point
    // of every CTR.
    head += "    <bounds ";

    std::string body;
    body.reserve(10000);
    double min_lat = 90.0, max_lat = -90.0, min_lon = 180.0, max_lon = -180.0;
    std::vector<Waypoint> points;
    for (const Ctr& ctr : ctrs) {
        if (polygon(ctr, 0, points) < 0) {
            text.clear();
            return -1;
        }
        // Each track point carries the ceiling in metres as its elevation and the floor in metres
        // as its Depth extension; unparsable heights give 0.
        const double ceiling = ctr_height_metres(ctr.ceiling_text);
        const double floor = ctr_height_metres(ctr.floor_text);
        body += "\r\n  <trk>\r\n";
        body += "    <name>" + gpx_escaped(ctr.name) + "</name>\r\n";
        body += "    <extensions>\r\n      <gpxx:TrackExtension>\r\n"
                "        <gpxx:DisplayColor>Transparent</gpxx:DisplayColor>\r\n"
                "      </gpxx:TrackExtension>\r\n    </extensions>\r\n";
        body += "    <trkseg>\r\n";
        for (const Waypoint& p : points) {
            const double lat = degrees_of(p.latitude);
            const double lon = degrees_of(p.longitude);
            min_lat = std::min(min_lat, lat);
            max_lat = std::max(max_lat, lat);
            min_lon = std::min(min_lon, lon);
            max_lon = std::max(max_lon, lon);
            appendf(body, "      <trkpt lat=\"%.6f\" lon=\"%.6f\">\r\n", lat, lon);
            appendf(body, "        <ele>%.6f</ele>\r\n", ceiling);
            appendf(body,
                    "        <extensions>\r\n          <gpxx:TrackPointExtension>\r\n"
                    "            <gpxx:Depth>%.6f</gpxx:Depth>\r\n"
                    "          </gpxx:TrackPointExtension>\r\n        </extensions>\r\n",
                    floor);
            body += "      </trkpt>\r\n";
        }
        body += "    </trkseg>\r\n  </trk>\r\n";
    }
    // With no points at all, the bounds are written as zeros instead of the inverted start values.
    if (min_lat > max_lat) min_lat = max_lat = min_lon = max_lon = 0.0;
    appendf(head, "maxlat=\"%.6f\" maxlon=\"%.6f\" minlat=\"%.6f\" minlon=\"%.6f\"/>\r\n", max_lat, max_lon, min_lat,
            min_lon);
    head += "  </metadata>\r\n";
    text = std::move(head);
    text += body;
    text += "\r\n</gpx>\r\n";
    return 0;
}

std::string encode_polyline(std::span<const Waypoint> points) {
    std::string out;
    long long last_lat = 0;
    long long last_lon = 0;
    for (const Waypoint& p : points) {
        // Coordinates are rounded to 1e-5 degrees and written as differences from the previous
        // point, with the first point relative to 0,0; 47.5 degrees becomes 4750000.
        const long long lat = std::llround(degrees_of(p.latitude) * 100000.0);
        const long long lon = std::llround(degrees_of(p.longitude) * 100000.0);
        encode_value(out, lat - last_lat);
        encode_value(out, lon - last_lon);
        last_lat = lat;
        last_lon = lon;
    }
    return out;
}

int format_ctr_google(std::span<const Ctr> ctrs, const PolygonSource& polygon, std::string& text) {
    std::string out;
    out.reserve(10000);
    out += "function addAirspace(map) {\r\n\r\n";
    // Writes one legend comment per class code from 0 to 12, using the same colour and opacity
    // formulas as the polygons below.
    for (int c = 0; c <= 12; ++c) {
        const std::string label = std::string(ctr_class_label(c)) + ":";
        appendf(out, "// Airspace %-5sFillcolor #%06X, strokeColor #%06X, fillOpacity: %.2f\r\n", label.c_str(),
                0x00FF00 + c, 0xFF0000 + c, 0.10 + c / 100.0);
    }
    out += "\r\n";
    std::vector<const Ctr*> order;
    for (const Ctr& ctr : ctrs) order.push_back(&ctr);
    // Orders the CTRs by floor_value, highest first, then by ceiling_value. The stable sort keeps
    // the input order among CTRs whose values are equal.
    std::stable_sort(order.begin(), order.end(), [](const Ctr* a, const Ctr* b) {
        if (a->floor_value != b->floor_value) return a->floor_value > b->floor_value;
        return a->ceiling_value > b->ceiling_value;
    });
    std::vector<Waypoint> points;
    for (const Ctr* ctr : order) {
        if (polygon(*ctr, 0, points) < 0) {
            text.clear();
            return -1;
        }
        // An out-of-range class code uses 12, the same as an unknown class.
        const int code = ctr->class_code < 0 || ctr->class_code > 12 ? 12 : ctr->class_code;
        out += "// " + google_escaped(ctr->name, false) + " " + google_escaped(ctr->ceiling_text, false) + " - " +
               google_escaped(ctr->floor_text, false) + "\r\n";
        out += "// CLASS " + google_escaped(ctr->class_text, false) + "\r\n";
        out += "var polygon = new google.maps.Polygon({\r\n";
        out += "path: google.maps.geometry.encoding.decodePath('";
        for (const char c : encode_polyline(points)) {
            // Encoded characters range from 63 to 126, so a backslash can appear; doubling it
            // keeps the path intact inside the single-quoted string.
            if (c == '\\') out += '\\';  // a backslash inside the quoted path
            out += c;
        }
        // The colours are offset by the code, and the opacity is 0.10 plus code/100. Code 9 gives
        // stroke #FF0009, fill #00FF09 and fillOpacity 0.19.
        appendf(out,
                "'),\r\nmap: map, strokeColor: \"#%06X\", strokeOpacity: 0.5, strokeWeight: 1, fillColor: \"#%06X\", "
                "fillOpacity: 0.%02d});\r\n",
                0xFF0000 + code, 0x00FF00 + code, 10 + code);
        // Bounds are computed per polygon here, independent of the file-wide bounds in the GPX
        // writer.
        double min_lat = 90.0, max_lat = -90.0, min_lon = 180.0, max_lon = -180.0;
        for (const Waypoint& p : points) {
            min_lat = std::min(min_lat, degrees_of(p.latitude));
            max_lat = std::max(max_lat, degrees_of(p.latitude));
            min_lon = std::min(min_lon, degrees_of(p.longitude));
            max_lon = std::max(max_lon, degrees_of(p.longitude));
        }
        appendf(out,
                "polygon.bounds  = new google.maps.LatLngBounds(new google.maps.LatLng(%.6f, %.6f), "
                "new google.maps.LatLng(%.6f, %.6f));\r\n",
                min_lat, min_lon, max_lat, max_lon);
        appendf(out, "polygon.altLow  = %d;\r\npolygon.altHigh = %d;\r\n", ctr->floor_value, ctr->ceiling_value);
        // The info box text sits inside a single-quoted string, so escaping runs with in_string
        // set.
        out += "attachPolygonInfoBox(polygon, infoBox, '" + google_escaped(ctr->name, true) + "<br />" +
               google_escaped(ctr->ceiling_text, true) + " - " + google_escaped(ctr->floor_text, true) + "');\r\n";
        out += "polygons.push(polygon);\r\n\r\n";
    }
    out += "}\r\n";
    text = std::move(out);
    return 0;
}

}  // namespace zk::airspace
