/*
 * Implements the rotate-track command, which carries the selected positions by the sphere rotation
 * that moves a chosen start to 0,0 and the start-to-end direction onto the equator, heading east.
 * rotation_constants derives the cosine and sine of that direction once. rotate_position applies
 * them to each position, and rotate_points wraps it with the semicircle conversions. The dialog is
 * prefilled from app.rotate_track_vector and checks its input through read_rotation_fields. When
 * it succeeds, the rotated copy replaces the track and the vector is remembered for next time.
 */
#include "analysis/filters/rotate_track.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string_view>
#include <vector>

#include "analysis/filters/selection.h"
#include "core/geodesy/text.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

constexpr std::string_view kCaption = "Rotate track log";
constexpr std::string_view kDecodeCaption = "Decode position";
// 2^31 semicircles per 180 degrees, divided by 648000 arc-seconds.
constexpr double kOneArcSecond = 3314.017975309;  // in semicircles

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// One field: "Missing <what> input" or "Bad <what> input".
int read_field(App& app, std::string_view text, CoordAxis axis, std::string_view what, double& radians) {
    if (blank(text)) {
        error_box(app, "Missing " + std::string(what) + " input", kDecodeCaption);
        return -1;
    }
    if (parse_coord_text(text, axis, radians) != 0) {
        error_box(app, "Bad " + std::string(what) + " input", kDecodeCaption);
        return -1;
    }
    return 0;
}

}  // namespace

RotationConstants rotation_constants(const GeoPosition& start, const GeoPosition& end) {
    const double dlon = end.longitude - start.longitude;
    // n and e are the north and east components, at the start, of the direction towards the end; d
    // is their length.
    const double n = std::sin(end.latitude) * std::cos(start.latitude) -
                     std::sin(start.latitude) * std::cos(end.latitude) * std::cos(dlon);
    const double e = std::cos(end.latitude) * std::sin(dlon);
    const double d = std::sqrt(n * n + e * e);
    RotationConstants k;
    k.start = start;
    // d is 0 only when there is no direction, and then c=1, s=0 is kept, a turn of 0.
    if (d > 0.0) {
        k.c = n / d;
        k.s = e / d;
    }
    return k;
}

GeoPosition rotate_position(const RotationConstants& k, const GeoPosition& p) {
    const GeoPosition& s = k.start;
    const double dlon = p.longitude - s.longitude;
    // p in a frame whose x axis goes through the start: x towards it, n north, e east.
    const double n = std::sin(p.latitude) * std::cos(s.latitude) -
                     std::sin(s.latitude) * std::cos(p.latitude) * std::cos(dlon);
    const double e = std::cos(p.latitude) * std::sin(dlon);
    const double x = std::sin(p.latitude) * std::sin(s.latitude) +
                     std::cos(s.latitude) * std::cos(p.latitude) * std::cos(dlon);
    // Turn about the x axis so that the end direction becomes east.
    const double north = n * k.s - e * k.c;
    const double east = n * k.c + e * k.s;
    // The longitude comes from both horizontal components, so positions far
    // from the equator and behind the start keep their true place.
    return {std::asin(std::clamp(north, -1.0, 1.0)), std::atan2(east, x)};
}

void rotate_points(std::span<TrackPoint> points, const RotationConstants& k) {
    for (TrackPoint& p : points) {
        const GeoPosition r = rotate_position(k, semicircles_to_radians(p.latitude, p.longitude));
        p.latitude = radians_to_semicircles(r.latitude);
        // A longitude next to +pi rounds to 2^31, one past the largest semicircle
        // value: the same meridian is -2^31.
        const double lon = std::round(r.longitude * kRadiansToSemicircles);
        p.longitude = lon >= 2147483648.0 ? INT32_MIN : static_cast<int32_t>(lon);
    }
}

RotateTrackFields rotation_fields(const RotationVector& v) {
    RotateTrackFields f;
    f.start_latitude = format_dms_text(semicircles_to_centiseconds(v[0]), CoordAxis::Latitude);
    f.start_longitude = format_dms_text(semicircles_to_centiseconds(v[1]), CoordAxis::Longitude);
    f.end_latitude = format_dms_text(semicircles_to_centiseconds(v[2]), CoordAxis::Latitude);
    f.end_longitude = format_dms_text(semicircles_to_centiseconds(v[3]), CoordAxis::Longitude);
    return f;
}

int read_rotation_fields(App& app, const RotateTrackFields& fields, GeoPosition& start, GeoPosition& end) {
    GeoPosition s;
    GeoPosition e;
    if (read_field(app, fields.start_latitude, CoordAxis::Latitude, "start latitude", s.latitude) != 0 ||
        read_field(app, fields.start_longitude, CoordAxis::Longitude, "start longitude", s.longitude) != 0 ||
        read_field(app, fields.end_latitude, CoordAxis::Latitude, "end latitude", e.latitude) != 0 ||
        read_field(app, fields.end_longitude, CoordAxis::Longitude, "end longitude", e.longitude) != 0) {
        return -1;
    }
    // Closeness is judged after rounding to semicircles, the same form that is stored afterwards.
    const double dlat = std::fabs(static_cast<double>(radians_to_semicircles(s.latitude)) -
                                  radians_to_semicircles(e.latitude));
    const double dlon = std::fabs(static_cast<double>(radians_to_semicircles(s.longitude)) -
                                  radians_to_semicircles(e.longitude));
    // Positions are rejected only when both differences are under one arc-second; a point on the
    // same latitude but 2" apart in longitude is accepted.
    if (dlat < kOneArcSecond && dlon < kOneArcSecond) {
        error_box(app, "Positions are too close", kDecodeCaption);
        return -1;
    }
    start = s;
    end = e;
    return 0;
}

void rotate_track(App& app) {
    if (command_guard(app, kCaption, kViewTrackLog) != 0) {
        return;
    }
    if (app.track.empty()) {
        error_box(app, "No positions loaded", kCaption);
        return;
    }
    std::vector<TrackPoint> copy;
    const int count = copy_selected_positions(app, copy);
    if (count < 0) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return;
    }
    if (count == 0) {
        // A cancelled split dialog needs no further word.
        if (app.selected_rows.empty()) {
            error_box(app, "No position(s) selected", kCaption);
        }
        return;
    }
    // Any answer other than Yes stops the command.
    if (count == 1 && yes_no_box(app, "Only one position selected, continue ?", kCaption) != kBoxYes) {
        return;
    }

    RotationVector remembered{};
    // The remembered vector is used only when it has exactly four entries; otherwise the fields
    // show zeros.
    if (app.rotate_track_vector.size() == remembered.size()) {
        std::copy(app.rotate_track_vector.begin(), app.rotate_track_vector.end(), remembered.begin());
    }
    RotateTrackFields fields = rotation_fields(remembered);
    GeoPosition start;
    GeoPosition end;
    // start and end are written by each successful read, so they hold the last fields that were
    // accepted.
    const auto accept = [&](const RotateTrackFields& typed) {
        return read_rotation_fields(app, typed, start, end) == 0;
    };
    if (!app.ui->rotate_track_dialog(fields, accept)) {
        return;
    }
    // Stored in semicircles, the form that rotation_fields formats on the next use.
    app.rotate_track_vector = {radians_to_semicircles(start.latitude), radians_to_semicircles(start.longitude),
                               radians_to_semicircles(end.latitude), radians_to_semicircles(end.longitude)};

    rotate_points(copy, rotation_constants(start, end));

    // The rotated copy becomes the track log: a new track of no instrument.
    TrackLog& track = app.track;
    track.points = std::move(copy);
    track.source_kind = SourceKind::File;
    track.instrument_description.clear();
    // The positions no longer match the recorded download, so its trust flag and raw IGC text are
    // cleared.
    track.trusted_download = 0;
    track.raw_igc.clear();
    track.saved = 0;
    // The old row selection indexed the replaced track.
    app.selected_rows.clear();
    app.ui->refresh_view(kViewTrackLog);
}

}  // namespace zk
