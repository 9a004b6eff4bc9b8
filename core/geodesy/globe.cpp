#include "core/geodesy/globe.h"

#include <cmath>

namespace zk {

bool position_on_globe(int32_t latitude, int32_t longitude) {
    static_cast<void>(longitude);
    constexpr int32_t kQuarterCircle = 1 << 30;  // 90 degrees
    return latitude >= -kQuarterCircle && latitude <= kQuarterCircle;
}

bool geo_from_utm_checked(const UtmPosition& utm, GeoPosition& geo) {
    // A zone spans well under 1000 km east-west around its false easting of
    // 500 km and reaches from 80 S (northing about 1100 km with the southern
    // false northing) to 84 N (about 9330 km); a little is allowed beyond.
    if (utm.zone < 1 || utm.zone > 60) return false;
    if (!(utm.easting >= 0.0 && utm.easting <= 1000000.0)) return false;
    const char band = (utm.band >= 'a' && utm.band <= 'z') ? static_cast<char>(utm.band - 'a' + 'A') : utm.band;
    const bool southern = band <= 'M';  // as geo_from_utm reads the band
    if (southern && !(utm.northing >= 1000000.0 && utm.northing <= 10000000.0)) return false;
    if (!southern && !(utm.northing >= 0.0 && utm.northing <= 9400000.0)) return false;
    GeoPosition result;
    geo_from_utm(utm, result);
    constexpr double kHalfPi = 1.5707963267948966, kPi = 3.141592653589793;
    if (!(std::fabs(result.latitude) <= kHalfPi && std::fabs(result.longitude) <= kPi)) return false;
    geo = result;
    return true;
}

}  // namespace zk
