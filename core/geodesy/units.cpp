#include "core/geodesy/units.h"

#include <cmath>
#include <cstdint>

namespace zk {

namespace {
// Round half away from zero, as every stored unit is rounded. Values beyond
// the 32-bit range (e.g. exactly +180 degrees) saturate instead of wrapping.
int32_t round_away(double v) {
    const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
    if (!(r < 2147483647.0)) return r >= 0.0 ? INT32_MAX : 0;  // NaN gives 0
    if (r < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}
}  // namespace

double semicircles_to_degrees(int32_t semicircles) { return semicircles * (180.0 / 2147483648.0); }

double semicircles_to_radians(int32_t semicircles) {
    return static_cast<double>(semicircles) * kSemicirclesToRadians;
}

int32_t radians_to_semicircles(double radians) {
    return round_away(radians * kRadiansToSemicircles);
}

GeoPosition semicircles_to_radians(int32_t latitude, int32_t longitude) {
    return {semicircles_to_radians(latitude), semicircles_to_radians(longitude)};
}

int32_t semicircles_to_centiseconds(int32_t semicircles) {
    return round_away(static_cast<double>(semicircles) * 0.0301748514175415);
}

int32_t semicircles_to_milliminutes(int32_t semicircles) {
    return round_away(static_cast<double>(semicircles) * 0.005029141902924);
}

}  // namespace zk
