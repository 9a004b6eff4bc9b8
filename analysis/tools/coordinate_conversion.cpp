/*
 * Implements the two buttons of the coordinate conversion dialog over a ConversionFields record of
 * texts. Every field is cut to kConversionFieldMax characters before it is tested for blankness or
 * parsed. read_coord and read_number show an error box with the matching caption and return -1 at
 * the first problem, which stops the conversion and leaves every field as typed. On success the
 * output fields are overwritten with formatted text.
 */
#include "analysis/tools/coordinate_conversion.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/geodesy/utm.h"
#include "analysis/tools/position_fields.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

// Arc seconds in one radian (180 × 3600 / π), used to turn radians into degrees, minutes and
// seconds.
constexpr double kArcSecondsPerRadian = 206264.8062471;

// Only the first kConversionFieldMax characters are looked at; anything beyond them is ignored.
std::string_view cut(const std::string& text) {
    return std::string_view(text).substr(0, kConversionFieldMax);
}

int read_coord(App& app, const std::string& text, CoordAxis axis, double& radians) {
    const bool lat = axis == CoordAxis::Latitude;
    const char* caption = lat ? "Decoding latitude string" : "Decoding longitude string";
    if (field_is_blank(cut(text))) {
        error_box(app, "Missing input", caption);
        return -1;
    }
    if (parse_coord_text(cut(text), axis, radians) != 0) {
        error_box(app, lat ? "Bad latitude input" : "Bad longitude input", caption);
        return -1;
    }
    return 0;
}

int read_number(App& app, const std::string& text, const char* caption, double& value) {
    if (field_is_blank(cut(text))) {
        error_box(app, "Missing input", caption);
        return -1;
    }
    if (parse_decimal_text(cut(text), value) != 0) {
        error_box(app, "Bad input", caption);
        return -1;
    }
    return 0;
}

}  // namespace

std::string format_dms5_text(double radians, CoordAxis axis) {
    const bool lat = axis == CoordAxis::Latitude;
    const char letter = lat ? (radians < 0 ? 'S' : 'N') : (radians < 0 ? 'W' : 'E');
    const double arc_seconds = std::fabs(radians) * kArcSecondsPerRadian;
    auto whole = static_cast<int64_t>(arc_seconds);
    // The fraction is rounded to five decimals, and a fraction that rounds to 100000 is carried
    // into the whole seconds: 3599.999996 s becomes 3600 s and prints as 01 00 00.00000.
    auto fraction = static_cast<int64_t>(std::llround((arc_seconds - static_cast<double>(whole)) * 100000.0));
    if (fraction >= 100000) {
        fraction = 0;
        ++whole;
    }
    char text[48];
    // Latitude degrees are padded to two digits and longitude degrees to three.
    std::snprintf(text, sizeof text, lat ? "%c %02d %02d %02d.%05d" : "%c %03d %02d %02d.%05d", letter,
                  static_cast<int>(whole / 3600), static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60),
                  static_cast<int>(fraction));
    return text;
}

int convert_to_utm(App& app, ConversionFields& fields) {
    GeoPosition geo;
    if (read_coord(app, fields.latitude, CoordAxis::Latitude, geo.latitude) != 0 ||
        read_coord(app, fields.longitude, CoordAxis::Longitude, geo.longitude) != 0) {
        return -1;
    }
    UtmPosition utm;  // zone 0: chosen automatically
    // A typed zone number forces the zone; the parsed band letter is thrown away.
    if (!field_is_blank(cut(fields.zone))) {
        char ignored_band = 0;
        if (parse_zone_text(cut(fields.zone), utm.zone, ignored_band) != 0) {
            error_box(app, "Bad zone input", "Decoding zone string");
            return -1;
        }
    }
    utm_from_geo(geo, utm);
    char text[64];
    std::snprintf(text, sizeof text, "%02d%c", utm.zone, utm.band);
    fields.zone = text;
    // Zero-padded to 12 characters with four decimals, e.g. 500000.0 prints as 0500000.0000.
    std::snprintf(text, sizeof text, "%012.4f", utm.easting);
    fields.easting = text;
    std::snprintf(text, sizeof text, "%012.4f", utm.northing);
    fields.northing = text;
    return 0;
}

int convert_to_degrees(App& app, ConversionFields& fields) {
    UtmPosition utm;
    if (field_is_blank(cut(fields.zone))) {
        error_box(app, "Missing input", "Decoding zone string");
        return -1;
    }
    // Unlike convert_to_utm, the band letter is kept here and passed on to geo_from_utm.
    if (parse_zone_text(cut(fields.zone), utm.zone, utm.band) != 0) {
        error_box(app, "Bad input", "Decoding zone string");
        return -1;
    }
    // The || short-circuits, so easting is read first and only the first bad field is reported.
    if (read_number(app, fields.easting, "Decoding easting string", utm.easting) != 0 ||
        read_number(app, fields.northing, "Decoding northing string", utm.northing) != 0) {
        return -1;
    }
    GeoPosition geo;
    geo_from_utm(utm, geo);
    fields.latitude = format_dms5_text(geo.latitude, CoordAxis::Latitude);
    fields.longitude = format_dms5_text(geo.longitude, CoordAxis::Longitude);
    return 0;
}

}  // namespace zk
