/*
 * Backs the distance dialog. open_distance_dialog seeds both sides from the first waypoint or from
 * the selected track rows and computes the distances at once. choose_waypoint refills one side
 * from the waypoint list, and calculate_distance re-reads both sides from their text fields.
 * read_side parses degree or UTM text into radians and stops at the first missing or bad field
 * with an error box. distance_results turns two positions into the ellipsoid and FAI-sphere texts.
 */
#include "analysis/tools/distance_tool.h"

#include <cstdio>
#include <string_view>

#include "core/geodesy/distance.h"
#include "core/geodesy/text.h"
#include "core/geodesy/utm.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

// Reads one side's fields in dialog order. side is "FROM" or "TO".
int read_side(App& app, const DistanceSide& side, bool utm, std::string_view name, GeoPosition& out) {
    // Captions come out as e.g. "Reading FROM latitude" or "Reading TO northing".
    const std::string reading = "Reading " + std::string(name) + " ";
    const PositionFields& f = side.fields;
    if (!utm) {
        GeoPosition p;
        if (field_is_blank(f.latitude)) {
            error_box(app, "Missing input", reading + "latitude");
            return -1;
        }
        if (parse_coord_text(f.latitude, CoordAxis::Latitude, p.latitude) != 0) {
            error_box(app, "Bad latitude input", reading + "latitude");
            return -1;
        }
        if (field_is_blank(f.longitude)) {
            error_box(app, "Missing input", reading + "longitude");
            return -1;
        }
        if (parse_coord_text(f.longitude, CoordAxis::Longitude, p.longitude) != 0) {
            error_box(app, "Bad longitude input", reading + "longitude");
            return -1;
        }
        // out is written only after every field has parsed, here and after geo_from_utm below, so
        // a failure leaves the caller's position untouched.
        out = p;
        return 0;
    }
    UtmPosition u;
    if (field_is_blank(f.zone)) {
        error_box(app, "Missing input", reading + "zone");
        return -1;
    }
    if (parse_zone_text(f.zone, u.zone, u.band) != 0) {
        // The To side's message has always been the plain one.
        error_box(app, name == "FROM" ? "Bad zone input" : "Bad input", reading + "zone");
        return -1;
    }
    // Easting and northing get the same blank and parse checks, so the loop holds a reference to
    // each text and to the UtmPosition member it fills; easting is checked first.
    const struct {
        const std::string& text;
        const char* what;
        double& value;
    } numbers[] = {{f.easting, "easting", u.easting}, {f.northing, "northing", u.northing}};
    for (const auto& n : numbers) {
        if (field_is_blank(n.text)) {
            error_box(app, "Missing input", reading + n.what);
            return -1;
        }
        if (parse_decimal_text(n.text, n.value) != 0) {
            error_box(app, "Bad input", reading + n.what);
            return -1;
        }
    }
    geo_from_utm(u, out);
    return 0;
}

}  // namespace

void distance_results(const GeoPosition& from, const GeoPosition& to, std::string& distance, std::string& fai) {
    char text[48];
    double metres = 0.0;
    // A non-zero return from geo_distance makes the distance text "Error", while the FAI distance
    // has no failure path here and is always printed.
    if (geo_distance(from, to, metres) == 0) {
        std::snprintf(text, sizeof text, "%.2f", metres);
        distance = text;
    } else {
        distance = "Error";
    }
    std::snprintf(text, sizeof text, "%.2f", fai_sphere_distance(from, to));
    fai = text;
}

void choose_waypoint(const App& app, int index, bool utm, DistanceSide& side) {
    // An out-of-range index, including -1, leaves the side unchanged.
    if (index < 0 || index >= app.waypoints.count()) {
        return;
    }
    const Waypoint& w = app.waypoints.items[static_cast<std::size_t>(index)];
    side.fields = position_fields(w.latitude, w.longitude, utm);
    side.comment = std::string(w.comment_text());
}

DistanceDialogState open_distance_dialog(const App& app, bool utm) {
    DistanceDialogState state;
    state.utm = utm;
    TrackPoint from_point;
    TrackPoint to_point;
    if (!app.waypoints.empty()) {
        choose_waypoint(app, 0, utm, state.from);
        choose_waypoint(app, 0, utm, state.to);
        // Both points start from the same waypoint, so without a usable track selection the
        // opening distance is between one position and itself.
        from_point.latitude = to_point.latitude = app.waypoints.items[0].latitude;
        from_point.longitude = to_point.longitude = app.waypoints.items[0].longitude;
    }
    // Selected rows belong to the track only while the track view is shown.
    const std::vector<int>& rows = app.selected_rows;
    const int count = app.track.count();
    // The selection is used only in the track view and only when its first row is non-negative and
    // its last row is below the track count; front() becomes From and back() becomes To.
    if (app.view_mode == kViewTrackLog && !rows.empty() && rows.front() >= 0 && rows.back() < count) {
        from_point = app.track.points[static_cast<std::size_t>(rows.front())];
        to_point = app.track.points[static_cast<std::size_t>(rows.back())];
        state.from.fields = position_fields(from_point.latitude, from_point.longitude, utm);
        state.to.fields = position_fields(to_point.latitude, to_point.longitude, utm);
    } else if (app.waypoints.empty()) {
        // With neither waypoints nor a usable selection, both sides show latitude 0, longitude 0.
        state.from.fields = position_fields(0, 0, utm);
        state.to.fields = state.from.fields;
    }
    // The semicircle positions are converted to radians, the unit distance_results takes.
    distance_results(semicircles_to_radians(from_point.latitude, from_point.longitude),
                     semicircles_to_radians(to_point.latitude, to_point.longitude), state.distance, state.fai);
    return state;
}

int calculate_distance(App& app, DistanceDialogState& state) {
    GeoPosition from;
    GeoPosition to;
    // From is read before To, so an error in From is reported without looking at To.
    if (read_side(app, state.from, state.utm, "FROM", from) != 0 ||
        read_side(app, state.to, state.utm, "TO", to) != 0) {
        return -1;
    }
    distance_results(from, to, state.distance, state.fai);
    return 0;
}

}  // namespace zk
