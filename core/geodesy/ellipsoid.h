// WGS84 constants with the exact values every formula of the program uses.
#pragma once

namespace zk::wgs84 {

inline constexpr double kSemiMinorAxis = 6356752.314245179;        // b [m]
inline constexpr double kFlattening = 0.0033528106647474805;       // f = 1/298.257223563
inline constexpr double kOneMinusFlattening = 0.9966471893352525;  // 1 - f
inline constexpr double kFlatteningBy16 = 0.00020955066654671753;  // f / 16
inline constexpr double kEccentricity2 = 0.006694379990141317;     // e^2
inline constexpr double kSecondEccentricity2 = 0.006739496742276435;      // e'^2 (distance)
inline constexpr double kSecondEccentricity2Tm = 0.006739496742276474;    // e'^2 (projections)
inline constexpr double kScaledSemiMajorAxis = 6375585.7452;       // k0 * a [m]
inline constexpr double kInverseScaledSemiMajorAxis = 1.5684833362218868e-7;
inline constexpr double kFaiSphereRadius = 6371000.0;              // [m]

}  // namespace zk::wgs84
