/*
 * Turns a list of waypoints into the whole text of a file in one of nine formats. Positions are
 * held in semicircles and are converted per format into decimal degrees, degree-minute-second,
 * milliminute or UTM text. Each formatter writes its header, then one record per waypoint in span
 * order, all lines ending in CR LF. format_waypoint_file dispatches on the save dialog's 1-based
 * type, whose names and extensions come from the kTypes rows. first_unwritable_waypoint and
 * unwritable_waypoints_message report positions the UTM type cannot hold before such a file is
 * written.
 */
#include "formats/waypoints/waypoint_writers.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "formats/common/text_buffer.h"
#include "formats/common/xml_text.h"
#include "formats/tracks/file_text.h"
#include "formats/tracks/track_writers.h"

namespace zk {

namespace {

// Added to whole days since the time base to give the date column of Ozi lines; a waypoint time of
// 43200 s gives 0.5 + 32873 = 32873.5.
constexpr int kDelphiDayOfTimeBase = 32873;

// One row per save-dialog type in the dialog's order, so type n reads row n - 1.
struct TypeRow {
    std::string_view description;
    std::string_view extension;
};
constexpr std::array<TypeRow, kWaypointWriteTypes> kTypes{{{"Ozi", ".wpt"},
                                                           {"UTM", ".wpt"},
                                                           {"Geographical", ".wpt"},
                                                           {"MapSource", ".mps"},
                                                           {"SeeYou", ".cup"},
                                                           {"GPX", ".gpx"},
                                                           {"GoogleEarth", ".kml"},
                                                           {"WinPilot", ".dat"},
                                                           {"CompeGPS", ".wpt"}}};

// Copies to std::string so the printf-style appends can be passed c_str().
std::string id_of(const Waypoint& w) { return std::string(w.id_text()); }
std::string comment_of(const Waypoint& w) { return std::string(w.comment_text()); }

// Degrees, minutes and thousandths of a minute of |semicircles|.
struct Milliminutes {
    int degrees, minutes, thousandths;
    bool negative;
};
// Splits milliminutes by magnitude and keeps the sign apart: -3725500 gives a = 3725500, so 62
// degrees, 3725 % 60 = 5 minutes, 500 thousandths, negative.
Milliminutes milliminutes(int32_t semicircles) {
    const int32_t mm = semicircles_to_milliminutes(semicircles);
    const int32_t a = std::abs(mm);
    return {a / 60000, a / 1000 % 60, a % 1000, mm < 0};
}

// Text in XML content: the five special characters as entities, so that a
// name typed or downloaded with one of them still gives a well-formed file.
std::string xml_text(std::string_view text) { return xml_escape_attribute(text); }

}  // namespace

// Type is 1-based: type 6 reads row 5 (GPX, .gpx). Zero, ten or any number outside 1..9 gives an
// empty view, and so does the extension lookup below.
std::string_view waypoint_write_description(int type) {
    return type >= 1 && type <= kWaypointWriteTypes ? kTypes[static_cast<std::size_t>(type - 1)].description : "";
}
std::string_view waypoint_write_extension(int type) {
    return type >= 1 && type <= kWaypointWriteTypes ? kTypes[static_cast<std::size_t>(type - 1)].extension : "";
}

std::string format_ozi_waypoints(std::span<const Waypoint> waypoints) {
    TextBuffer out;
    // Four fixed header lines come before the records.
    out.append("OziExplorer Waypoint File Version 1.0\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n");
    int n = 0;
    for (const Waypoint& w : waypoints) {
        // Seconds since the time base become fractional days offset by kDelphiDayOfTimeBase,
        // written with seven decimals below.
        const double date = w.time / 86400.0 + kDelphiDayOfTimeBase;
        // Metres to feet, rounded by round_half_away to a whole number for the last field.
        const long long feet = round_half_away(w.altitude * 3.28084);
        // Records are numbered from 1 in span order, and the id is left-justified in 14 columns.
        out.appendf("%4d,%-14s,", ++n, id_of(w).c_str());
        char coords[64];
        // Degrees to six decimals, each right-aligned in at least 11 columns.
        std::snprintf(coords, sizeof coords, "%11s,%11s,", fixed(semicircles_to_degrees(w.latitude), 6).c_str(),
                      fixed(semicircles_to_degrees(w.longitude), 6).c_str());
        out.append(coords);
        out.append(fixed(date, 7));
        // Apart from the comment, which is padded to 40 columns, and the altitude in feet at the
        // end, the remaining fields are fixed values.
        out.appendf(",%d, 1, 3, 0, 65535,%-40s, 0, 0, 0, %lld\r\n", 0, comment_of(w).c_str(), feet);
    }
    return out.take();
}

std::string format_utm_waypoints(std::span<const Waypoint> waypoints) {
    TextBuffer out;
    out.append("$FormatUTM\r\n");
    for (const Waypoint& w : waypoints) {
        UtmPosition utm;
        // utm_from_geo chooses the zone and band. Latitudes outside 80 S to 84 N are the ones
        // first_unwritable_waypoint reports for this type.
        utm_from_geo(semicircles_to_radians(w.latitude, w.longitude), utm);
        const std::string id = id_of(w);
        // The id is padded to nine columns. Easting and northing are rounded to whole metres by
        // adding 0.5 and are zero-padded to seven digits; the altitude is in whole metres.
        out.appendf("%s%*s%02d%c   %07d   %07d  %5d  %s", id.c_str(), static_cast<int>(9 - id.size()), "", utm.zone,
                    utm.band, static_cast<int>(utm.easting + 0.5), static_cast<int>(utm.northing + 0.5), w.altitude,
                    comment_of(w).c_str());
        // Type 1 waypoints end with the [A] marker; the GEO writer marks them the same way.
        out.append(w.type == 1 ? " [A]\r\n" : "\r\n");
    }
    return out.take();
}

std::string format_geo_waypoints(std::span<const Waypoint> waypoints) {
    TextBuffer out;
    out.append("$FormatGEO\r\n");
    for (const Waypoint& w : waypoints) {
        // Centiseconds of arc split by magnitude: 1234567 gives 3 degrees, 1234567/6000 % 60 = 25
        // minutes, 12345 % 60 = 45 seconds and 67 hundredths, so 03 25 45.67.
        const int32_t lat = semicircles_to_centiseconds(w.latitude);
        const int32_t lon = semicircles_to_centiseconds(w.longitude);
        const int32_t a = std::abs(lat), o = std::abs(lon);
        out.appendf("%-10s%c %02d %02d %02d.%02d    %c %03d %02d %02d.%02d %5d  %s", id_of(w).c_str(),
                    lat < 0 ? 'S' : 'N', a / 360000, a / 6000 % 60, a / 100 % 60, a % 100, lon < 0 ? 'W' : 'E',
                    o / 360000, o / 6000 % 60, o / 100 % 60, o % 100, w.altitude, comment_of(w).c_str());
        out.append(w.type == 1 ? " [A]\r\n" : "\r\n");
    }
    return out.take();
}

std::string format_cup_waypoints(std::span<const Waypoint> waypoints) {
    TextBuffer out;
    out.append("name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n");
    for (const Waypoint& w : waypoints) {
        const Milliminutes lat = milliminutes(w.latitude), lon = milliminutes(w.longitude);
        // SeeYou's name column takes the comment, or the id when there is no comment; the code
        // column always holds the id.
        const std::string name = w.comment_text().empty() ? id_of(w) : comment_of(w);
        // Latitude is written as DDMM.mmm and longitude as DDDMM.mmm, each with a hemisphere
        // letter; 62 degrees 5.500 minutes south gives 6205.500S. The style is 2 for type 1 and 1
        // otherwise.
        out.appendf("\"%s\",%s,,%02d%02d.%03d%c,%03d%02d.%03d%c,%d.0m,%d,,,,\r\n", name.c_str(), id_of(w).c_str(),
                    lat.degrees, lat.minutes, lat.thousandths, lat.negative ? 'S' : 'N', lon.degrees, lon.minutes,
                    lon.thousandths, lon.negative ? 'W' : 'E', w.altitude, w.type == 1 ? 2 : 1);
    }
    return out.take();
}

std::string format_winpilot_waypoints(std::span<const Waypoint> waypoints) {
    TextBuffer out;
    int n = 0;
    for (const Waypoint& w : waypoints) {
        const Milliminutes lat = milliminutes(w.latitude), lon = milliminutes(w.longitude);
        // Records are numbered from 1. Type 1 is flagged A and others T, and the comment is cut to
        // its first 12 bytes.
        out.appendf("%d,%d:%02d.%03d%c,%d:%02d.%03d%c,%d,%c,%s,%s\r\n", ++n, lat.degrees, lat.minutes,
                    lat.thousandths, lat.negative ? 'S' : 'N', lon.degrees, lon.minutes, lon.thousandths,
                    lon.negative ? 'W' : 'E', w.altitude, w.type == 1 ? 'A' : 'T', id_of(w).c_str(),
                    comment_of(w).substr(0, 12).c_str());
    }
    return out.take();
}

std::string format_compegps_waypoints(std::span<const Waypoint> waypoints, const SystemTime& now) {
    TextBuffer out;
    // A datum line and a unit line form the header.
    out.append("G  WGS 84\r\nU  1\r\n");
    for (const Waypoint& w : waypoints) {
        const double lat = semicircles_to_degrees(w.latitude), lon = semicircles_to_degrees(w.longitude);
        // Absolute degrees to seven decimals, each followed by a hemisphere letter.
        out.append("W  " + id_of(w) + " A " + fixed(std::abs(lat), 7) + "\xBA" + (lat < 0 ? "S" : "N") + " " +
                   fixed(std::abs(lon), 7) + "\xBA" + (lon < 0 ? "W" : "E"));
        // Every record carries the write time now rather than the waypoint's own time, with the
        // month spelled by month_upper.
        out.appendf(" %d-%s-%d %02d:%02d:%02d %d.000000 %s\r\n", now.day, std::string(month_upper(now.month)).c_str(),
                    now.year, now.hour, now.minute, now.second, w.altitude, comment_of(w).c_str());
        // A second line per waypoint gives its kind: Airport for type 1, Waypoint otherwise.
        out.append(w.type == 1 ? "w Airport,,,,,,,,,\r\n" : "w Waypoint,,,,,,,,,\r\n");
    }
    return out.take();
}

std::string format_gpx_waypoints(std::span<const Waypoint> waypoints, const SystemTime& now) {
    TextBuffer out;
    // gpx_head_around opens the document, and the closing tag after the loop ends it.
    out.append(gpx_head_around(waypoints, now));
    for (const Waypoint& w : waypoints) {
        out.append("  <wpt lat=\"" + fixed(semicircles_to_degrees(w.latitude), 6) + "\" lon=\"" +
                   fixed(semicircles_to_degrees(w.longitude), 6) + "\">\r\n");
        out.append("    <ele>" + fixed(w.altitude, 1) + "</ele>\r\n");
        // The waypoint's own time, written with no zone suffix.
        const SystemTime t = date_from_timestamp(w.time);
        out.appendf("    <time>%d-%02d-%02dT%02d:%02d:%02d</time>\r\n", t.year, t.month, t.day, t.hour, t.minute,
                    t.second);
        out.append("    <name>" + xml_text(w.id_text()) + "</name>\r\n");
        // The comment goes into both cmt and desc; read_gpx_waypoints takes cmt first and desc
        // only when cmt is absent.
        out.append("    <cmt>" + xml_text(w.comment_text()) + "</cmt>\r\n");
        out.append("    <desc>" + xml_text(w.comment_text()) + "</desc>\r\n");
        out.append("    <sym>Dot</sym>\r\n");
        // Only type 1 gets a type element; read_gpx_waypoints maps Airport in any case back to
        // type 1 and anything else to 0.
        if (w.type == 1) out.append("    <type>Airport</type>\r\n");
        out.append("  </wpt>\r\n");
    }
    out.append("</gpx>\r\n");
    return out.take();
}

std::string format_kml_waypoints(std::span<const Waypoint> waypoints) {
    TextBuffer out(4000);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    out.append("<kml xmlns=\"http://earth.google.com/kml/2.1\">\r\n");
    // The folder is named Waypoints, the only folder whose placemarks read_kml_waypoints takes.
    out.append("  <Document>\r\n    <Folder>\r\n      <name>Waypoints</name>\r\n");
    for (const Waypoint& w : waypoints) {
        out.append("      <Placemark>\r\n");
        out.append("        <name>" + xml_text(w.id_text()) + "</name>\r\n");
        out.append("        <description>" + xml_text(w.comment_text()) + "</description>\r\n");
        out.append("        <Point>\r\n");
        // KML order is longitude, latitude, altitude, which parse_kml_coordinates reads back in
        // the same order.
        out.append("        <coordinates>" + fixed(semicircles_to_degrees(w.longitude), 6) + "," +
                   fixed(semicircles_to_degrees(w.latitude), 6) + "," + fixed(w.altitude, 6) + "</coordinates>\r\n");
        out.append("        </Point>\r\n      </Placemark>\r\n");
    }
    out.append("    </Folder>\r\n  </Document>\r\n</kml>\r\n");
    return out.take();
}

int first_unwritable_waypoint(int type, std::span<const Waypoint> waypoints) {
    // Only type 2 (UTM) has a range limit, so every other type holds every waypoint.
    if (type != 2) return -1;
    // In semicircles, as utm_from_geo bands them: C from 80 S on, X up to
    // (not including) 84 N.
    constexpr int32_t kSouthLimit = -954437177;  // 80 S
    constexpr int32_t kNorthLimit = 1002159035;  // just below 84 N
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        // The south limit is inclusive and the north limit exclusive; the result is the span index
        // of the first waypoint outside them.
        if (waypoints[i].latitude < kSouthLimit || waypoints[i].latitude >= kNorthLimit) return static_cast<int>(i);
    }
    return -1;
}

std::optional<std::string> unwritable_waypoints_message(int type, std::span<const Waypoint> waypoints) {
    const int bad = first_unwritable_waypoint(type, waypoints);
    if (bad < 0) return std::nullopt;
    // Only the first waypoint outside the range is named, by its id.
    return "Waypoint " + id_of(waypoints[static_cast<std::size_t>(bad)]) + " lies outside the UTM range (80 S to 84 N)";
}

std::string format_waypoint_file(int type, std::span<const Waypoint> waypoints, const SystemTime& now) {
    switch (type) {
    case 1: return format_ozi_waypoints(waypoints);
    case 2: return format_utm_waypoints(waypoints);
    case 3: return format_geo_waypoints(waypoints);
    // MapSource goes through the shared MPS file writer, with an empty first argument and these
    // waypoints.
    case 4: return format_mps_file({}, waypoints);
    case 5: return format_cup_waypoints(waypoints);
    case 6: return format_gpx_waypoints(waypoints, now);
    case 7: return format_kml_waypoints(waypoints);
    case 8: return format_winpilot_waypoints(waypoints);
    case 9: return format_compegps_waypoints(waypoints, now);
    // A type outside 1..9 gives an empty string.
    default: return {};
    }
}

}  // namespace zk
