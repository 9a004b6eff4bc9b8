/*
 * Reads IGC text line by line into fixes. Each B record is dated from the first HFDTE line that
 * parses, and a day is added when the time of day falls back.
 */
#include "sim/igc_fixes.h"

#include <fstream>
#include <sstream>

#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"

namespace zk::sim {

namespace {

// Reads exactly n decimal digits starting at at; fails on a short line or on any non-digit.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (s.size() < at + n) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// A leading '-' takes one of the n columns, so "-0012" gives -12.
bool signed_digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (s.size() < at + n) return false;
    const bool negative = s[at] == '-';
    if (!digits(s, at + (negative ? 1 : 0), n - (negative ? 1 : 0), value)) return false;
    if (negative) value = -value;
    return true;
}

}  // namespace

// "a,,b" gives "a", "" and "b"; a trailing separator yields an empty last part.
std::vector<std::string_view> split_text(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<IgcFix> igc_fixes(std::string_view igc) {
    std::vector<IgcFix> fixes;
    uint32_t date = 0;
    uint32_t day_offset = 0;
    int previous = -1;
    for (std::string_view line : split_text(igc, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Both HFDTEddmmyy and HFDTEDATE:ddmmyy are read; a line that does not parse leaves date
        // at 0, so a later HFDTE line can still set it.
        if (line.rfind("HFDTE", 0) == 0 && date == 0) {
            const std::size_t at = line.rfind("HFDTEDATE:", 0) == 0 ? 10 : 5;
            int d = 0, m = 0, y = 0;
            if (digits(line, at, 2, d) && digits(line, at + 2, 2, m) && digits(line, at + 4, 2, y)) {
                SystemTime t{};
                t.day = static_cast<uint16_t>(d);
                t.month = static_cast<uint16_t>(m);
                t.year = static_cast<uint16_t>(2000 + y);
                date = timestamp_from_date(t);
            }
            continue;
        }
        // A B record needs 35 characters: time, latitude with N/S at 14, longitude with E/W at 23,
        // then pressure and GNSS altitude at 25 and 30.
        if (line.size() < 35 || line[0] != 'B') continue;
        int h, mi, s, lat_d, lat_m, lon_d, lon_m, pressure, gnss;
        if (!digits(line, 1, 2, h) || !digits(line, 3, 2, mi) || !digits(line, 5, 2, s) ||
            !digits(line, 7, 2, lat_d) || !digits(line, 9, 5, lat_m) || !digits(line, 15, 3, lon_d) ||
            !digits(line, 18, 5, lon_m) || !signed_digits(line, 25, 5, pressure) ||
            !signed_digits(line, 30, 5, gnss)) {
            continue;
        }
        const int t = h * 3600 + mi * 60 + s;
        // A fall of an hour or more starts the next day: 23:59:50 (86390) then 00:00:05 (5) adds
        // 86400; smaller backward steps add nothing.
        if (previous >= 0 && previous >= t + 3600) day_offset += 86400;
        previous = t;
        IgcFix fix;
        fix.time = date + day_offset + static_cast<uint32_t>(t);
        // DDMMmmm: 47 and 12345 give 47*60000 + 12345 = 2832345.
        fix.latitude = lat_d * 60000 + lat_m;
        if (line[14] == 'S') fix.latitude = -fix.latitude;
        fix.longitude = lon_d * 60000 + lon_m;
        if (line[23] == 'W') fix.longitude = -fix.longitude;
        fix.pressure_altitude = pressure;
        fix.gps_altitude = gnss;
        fixes.push_back(fix);
    }
    return fixes;
}

}  // namespace zk::sim
