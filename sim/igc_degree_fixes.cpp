/*
 * Converts each IGC B-record fix from thousandths of a minute to degrees, keeping its time and
 * both altitudes.
 */
#include "sim/igc_degree_fixes.h"

#include "sim/igc_fixes.h"

namespace zk::sim {

std::vector<DegreeFix> igc_degree_fixes(std::string_view igc) {
    std::vector<DegreeFix> fixes;
    for (const IgcFix& f : igc_fixes(igc)) {
        DegreeFix fix;
        fix.time = f.time;
        // 60000 thousandths of a minute make a degree, so 2940000 becomes 49.0.
        fix.latitude = f.latitude / 60000.0;
        fix.longitude = f.longitude / 60000.0;
        fix.pressure_altitude = f.pressure_altitude;
        fix.gnss_altitude = f.gps_altitude;
        fixes.push_back(fix);
    }
    return fixes;
}

}  // namespace zk::sim
