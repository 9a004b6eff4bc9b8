/*
 * Reads the B records of IGC text into ServedFix values with Unix times, using the HFDTE date and
 * rolling to the next day when the time of day jumps back. The two civil-date helpers convert
 * between dates and day counts. fixes_from_environment and fixes_from_igc_file feed in a file
 * named by an environment variable, and return no fixes when the variable or the file is missing.
 */
#include "sim/served_flight.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zk::sim {

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// No digit check; callers check with digits first.
int number(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int y, int m, int d) {
    // Counts years from March so the leap day falls last: 2000-03-01 gives era 5, year-of-era 0,
    // day-of-year 0, and 5 * 146097 - 719468 = 11017.
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

}  // namespace

CivilTime civil_from_unix(int64_t unix_time) {
    // Floor division, so times before 1970 land on the previous day: -1 gives day -1 and remainder
    // 86399, that is 23:59:59 on 1969-12-31.
    int64_t days = unix_time >= 0 ? unix_time / 86400 : -((-unix_time + 86399) / 86400);
    const int64_t rest = unix_time - days * 86400;
    CivilTime t;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

std::vector<ServedFix> fixes_from_igc(std::string_view igc) {
    std::vector<ServedFix> fixes;
    int64_t date = 0;
    int64_t day_offset = 0;
    int previous = -1;
    std::size_t from = 0;
    while (from < igc.size()) {
        std::size_t end = igc.find('\n', from);
        if (end == std::string_view::npos) end = igc.size();
        std::string_view line = igc.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The date is taken only before the first fix; it may follow "HFDTEDATE:" or "HFDTE" and
        // reads as DDMMYY in 20YY.
        if (line.rfind("HFDTE", 0) == 0 && fixes.empty()) {
            const std::size_t at = line.rfind("HFDTEDATE:", 0) == 0 ? 10 : 5;
            if (digits(line, at, 6)) {
                date = days_from_civil(2000 + number(line, at + 4, 2), number(line, at + 2, 2), number(line, at, 2)) *
                       86400;
            }
            continue;
        }
        // B hhmmss DDMMmmm N DDDMMmmm E V PPPPP GGGGG
        if (line.size() < 35 || line[0] != 'B' || !digits(line, 1, 6) || !digits(line, 7, 7) ||
            !digits(line, 15, 8) || !digits(line, 30, 5)) {
            continue;
        }
        const int t = number(line, 1, 2) * 3600 + number(line, 3, 2) * 60 + number(line, 5, 2);
        // A drop of an hour or more means midnight passed: 23:59:50 then 00:00:05 gives 86390 >=
        // 3605, so a day is added, while smaller backward steps are kept as they are.
        if (previous >= 0 && previous >= t + 3600) day_offset += 86400;
        previous = t;
        ServedFix fix;
        fix.unix_time = date + day_offset + t;
        // Degrees times 60000 plus MMmmm gives thousandths of a minute: 4712345 gives 47 * 60000 +
        // 12345 = 2832345.
        const int lat = number(line, 7, 2) * 60000 + number(line, 9, 5);
        const int lon = number(line, 15, 3) * 60000 + number(line, 18, 5);
        fix.latitude_mm = line[14] == 'S' ? -lat : lat;
        fix.longitude_mm = line[23] == 'W' ? -lon : lon;
        fix.valid = line[24] == 'A';
        const bool negative = line[30] == '-';
        fix.gps_altitude_m = negative ? -number(line, 31, 4) : number(line, 30, 5);
        fixes.push_back(fix);
    }
    return fixes;
}

std::vector<ServedFix> fixes_from_igc_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return fixes_from_igc(text.str());
}

std::vector<ServedFix> fixes_from_environment(const char* variable) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return {};
    return fixes_from_igc_file(path);
}

}  // namespace zk::sim
