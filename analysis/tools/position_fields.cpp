/*
 * Converts between stored semicircle positions and the text fields of the coordinate tools.
 * position_fields prints either degree text or UTM text, field_is_blank decides when a field
 * counts as missing, and position_to_semicircles turns parsed radians back into semicircles.
 */
#include "analysis/tools/position_fields.h"

#include <cstdio>

#include "core/geodesy/text.h"
#include "core/geodesy/utm.h"

namespace zk {

PositionFields position_fields(int32_t latitude, int32_t longitude, bool utm) {
    PositionFields f;
    if (!utm) {
        f.latitude = format_dms_text(semicircles_to_centiseconds(latitude), CoordAxis::Latitude);
        f.longitude = format_dms_text(semicircles_to_centiseconds(longitude), CoordAxis::Longitude);
        return f;
    }
    UtmPosition u;
    utm_from_geo(semicircles_to_radians(latitude, longitude), u);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%c", u.zone, u.band);
    f.zone = text;
    // Adding 0.5 before truncating rounds positive metres to the nearest whole: 512345.6 prints as
    // 0512346.
    std::snprintf(text, sizeof text, "%07d", static_cast<int>(u.easting + 0.5));
    f.easting = text;
    std::snprintf(text, sizeof text, "%07d", static_cast<int>(u.northing + 0.5));
    f.northing = text;
    return f;
}

bool field_is_blank(std::string_view text) {
    // Only spaces and tabs count as blank, and an empty text is blank too.
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

void position_to_semicircles(const GeoPosition& p, int32_t& latitude, int32_t& longitude) {
    latitude = radians_to_semicircles(p.latitude);
    longitude = radians_to_semicircles(p.longitude);
}

}  // namespace zk
