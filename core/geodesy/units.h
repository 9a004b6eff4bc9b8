// Conversions between the stored position units and radians.
#pragma once

#include <cstdint>

namespace zk {

// A geographic position in computation: radians, latitude first.
struct GeoPosition {
    double latitude = 0.0;
    double longitude = 0.0;
};

inline constexpr double kSemicirclesToRadians = 1.4629180792671596e-9;  // pi / 2^31
inline constexpr double kRadiansToSemicircles = 683565275.5764316;      // 2^31 / pi
inline constexpr double kDegreesToRadians = 0.01745329251994;          // the literal all formulas use

double semicircles_to_radians(int32_t semicircles);
int32_t radians_to_semicircles(double radians);
GeoPosition semicircles_to_radians(int32_t latitude, int32_t longitude);
// Degrees of a stored coordinate (2^31 semicircles = 180 degrees).
double semicircles_to_degrees(int32_t semicircles);
// Hundredths of an arc-second (display unit).
int32_t semicircles_to_centiseconds(int32_t semicircles);
// Thousandths of an arc-minute (IGC-style and waypoint-file fields).
int32_t semicircles_to_milliminutes(int32_t semicircles);

}  // namespace zk
