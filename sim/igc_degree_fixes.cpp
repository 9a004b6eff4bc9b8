#include "sim/igc_degree_fixes.h"

#include <cstdio>
#include <string>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::sim {

std::vector<DegreeFix> igc_degree_fixes(std::string_view igc) {
    std::vector<DegreeFix> fixes;
    uint32_t date = 0;
    uint32_t day_offset = 0;
    int previous = 0;
    std::size_t from = 0;
    while (from < igc.size()) {
        std::size_t end = igc.find('\n', from);
        if (end == std::string_view::npos) end = igc.size();
        const std::string line(igc.substr(from, end - from));
        from = end + 1;
        if (line.rfind("HFDTE", 0) == 0) {
            const std::size_t at = line.rfind("HFDTEDATE:", 0) == 0 ? 10 : 5;
            int d = 0, m = 0, y = 0;
            if (std::sscanf(line.c_str() + at, "%2d%2d%2d", &d, &m, &y) == 3) {
                SystemTime t{};
                t.year = static_cast<uint16_t>(2000 + y);
                t.month = static_cast<uint16_t>(m);
                t.day = static_cast<uint16_t>(d);
                date = timestamp_from_date(t);
            }
            continue;
        }
        if (line.empty() || line[0] != 'B') continue;
        int h, mi, s, lat_d, lat_m, lat_t, lon_d, lon_m, lon_t, pressure, gnss;
        char ns, ew, valid;
        if (std::sscanf(line.c_str(), "B%2d%2d%2d%2d%2d%3d%c%3d%2d%3d%c%c%5d%5d", &h, &mi, &s, &lat_d, &lat_m, &lat_t,
                        &ns, &lon_d, &lon_m, &lon_t, &ew, &valid, &pressure, &gnss) != 14) {
            continue;
        }
        const int t = h * 3600 + mi * 60 + s;
        if (!fixes.empty() && previous >= t + 3600) day_offset += 86400;
        previous = t;
        DegreeFix fix;
        fix.time = date + day_offset + static_cast<uint32_t>(t);
        const double lat = lat_d + lat_m / 60.0 + lat_t / 60000.0;
        const double lon = lon_d + lon_m / 60.0 + lon_t / 60000.0;
        fix.latitude = ns == 'S' ? -lat : lat;
        fix.longitude = ew == 'W' ? -lon : lon;
        fix.pressure_altitude = pressure;
        fix.gnss_altitude = gnss;
        fixes.push_back(fix);
    }
    return fixes;
}

}  // namespace zk::sim
