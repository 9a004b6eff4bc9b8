/*
 * Builds file names for the KML writers: a name from a time as year-month-day_hour-minute, and
 * ".kml" added to a path whose last component has no extension.
 */
#include "formats/kml/kml_file_name.h"

#include <cstdio>

#include "core/geodesy/time_base.h"

namespace zk {

std::string kml_proposed_name(uint32_t time) {
    const SystemTime t = date_from_timestamp(time);
    char name[48];
    std::snprintf(name, sizeof name, "%d-%02d-%02d_%02d-%02d", t.year, t.month, t.day, t.hour, t.minute);
    return name;
}

// Only the last component is checked, so "a.b/track" gets ".kml" while "track.igc" is kept as it
// is.
std::string with_kml_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string out(path);
    if (last.find('.') == std::string_view::npos) {
        out += ".kml";
    }
    return out;
}

}  // namespace zk
