// "Rotate Track": moves the selected track by a rigid rotation of the sphere
// that takes a chosen start position to latitude 0, longitude 0 and turns the
// vector from start to end onto the equator, pointing east.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/geodesy/units.h"
#include "core/model/track_point.h"
#include "core/ui/ui.h"

namespace zk {

struct App;

// Texts of the "Rotate Track" dialog.
inline constexpr std::string_view kRotateTrackExplanation =
    "Select the vector determined by the start and end positions. This vector is rotated so that the "
    "start position is placed at latitude 0, longitude 0. The vector is then rotated so that it is "
    "placed along the equator and with direction eastwards.";
inline constexpr std::string_view kRotateTrackNote = "The selected track is then moved using the same rotation constants.";
inline constexpr std::string_view kRotateTrackFormats[] = {"DDD.dddddd", "DDD MM.mmm", "DDD MM SS.ss"};
inline constexpr std::string_view kRotateTrackSigns = "N/S/E/W or +/-";

struct RotationConstants {
    GeoPosition start;  // radians
    double c = 1.0;     // cosine and sine of the direction of the end position,
    double s = 0.0;     // measured from north towards east at the start
};

// Constants for the vector from start to end (radians). An end position exactly
// opposite the start has no direction; the rotation then turns by 0.
RotationConstants rotation_constants(const GeoPosition& start, const GeoPosition& end);

// The rotated position, latitude in [-pi/2, pi/2], longitude in (-pi, pi].
GeoPosition rotate_position(const RotationConstants& k, const GeoPosition& p);

// Rotates every position in place (semicircles in and out).
void rotate_points(std::span<TrackPoint> points, const RotationConstants& k);

// Start latitude, start longitude, end latitude, end longitude [semicircles].
using RotationVector = std::array<int32_t, 4>;

// The dialog's fields, printed as degrees, minutes and seconds.
RotateTrackFields rotation_fields(const RotationVector& vector);

// Reads the four fields in order; the first failure, or a start and end less than
// one arc-second apart in both latitude and longitude, is reported under
// "Decode position". Returns 0 with the radians in start and end, or -1.
int read_rotation_fields(App& app, const RotateTrackFields& fields, GeoPosition& start, GeoPosition& end);

// The menu command.
void rotate_track(App& app);

}  // namespace zk
