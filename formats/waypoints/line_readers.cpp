// The line-based waypoint readers: OziExplorer, $FormatGEO, $FormatUTM,
// SeeYou, WinPilot and CompeGPS.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <new>

#include "core/geodesy/text.h"
#include "core/geodesy/globe.h"
#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "core/geodesy/waypoint_text.h"
#include "core/app/boxes.h"
#include "formats/tracks/file_text.h"
#include "formats/waypoints/waypoint_readers.h"

namespace zk {

namespace {

// Ozi dates count days from this day number: a date of 32873 gives time 0, and 32874 gives 86400
// seconds.
constexpr int kDelphiDayOfTimeBase = 32873;

// What one line gave.
enum class LineResult { Taken, Skipped, Bad, Cancelled };

// Runs parse_line over every line from first (0-based), collecting waypoints
// and reporting the first bad line with caption.
template <typename Parse>
int read_lines(WaypointReadContext& context, std::string_view text, std::size_t first, std::string_view caption,
               std::vector<Waypoint>& out, Parse&& parse_line) {
    // Clearing first means every failing return leaves out empty. On success the count returned is
    // the number of lines whose result was Taken.
    out.clear();
    const std::vector<std::string_view> lines = split_lines(text);
    try {
        // reserve and each push_back can throw bad_alloc; the handler below turns that into a
        // message and -1.
        out.reserve(20);
        for (std::size_t i = first; i < lines.size(); ++i) {
            // A fresh Waypoint for each line, so values set by a skipped or bad line never reach
            // the next one.
            Waypoint w;
            bool stop = false;
            switch (parse_line(lines[i], w, stop)) {
            case LineResult::Taken:
                out.push_back(w);
                break;
            case LineResult::Skipped:
                break;
            case LineResult::Bad:
                // One bad line ends the whole read: the message names the line and everything
                // gathered so far is dropped.
                error_box(context.app, "Bad line " + std::to_string(i + 1), caption);
                out.clear();
                return -1;
            case LineResult::Cancelled:
                // A cancelled line drops the result without a message from this function.
                out.clear();
                return -1;
            }
            // stop is checked after the line's own result is handled, so the line that sets it
            // still counts; the SeeYou reader returns Skipped together with it.
            if (stop) break;
        }
    } catch (const std::bad_alloc&) {
        system_error_box(context.app, "Waypoint memory allocation", ENOMEM);
        out.clear();
        return -1;
    }
    return static_cast<int>(out.size());
}

// The identifier's verdict as a line result (Taken when the id is set).
LineResult take_id(WaypointReadContext& context, std::string_view text, Waypoint& w) {
    std::string id;
    // Any verdict other than the three named ones counts as a bad line. Only a taken verdict sets
    // the identifier on w.
    switch (read_waypoint_id(context, text, id)) {
    case kIdTaken:
        w.set_id(id);
        return LineResult::Taken;
    case kIdSkip:
        return LineResult::Skipped;
    case kIdCancel:
        return LineResult::Cancelled;
    default:
        return LineResult::Bad;
    }
}

bool blank_line(std::string_view line) { return trim_blanks(line).empty(); }

// A comment ending in "[A]" or "[a]" marks an airfield; the mark is removed.
void take_comment_with_airfield(std::string_view rest, Waypoint& w) {
    // Example: "Grass strip [a]" sets type 1 and leaves the comment "Grass strip". Without the
    // mark the type is left as it was, and "[A]" anywhere but the end is kept as text.
    rest = trim_blanks(rest);
    if (rest.size() >= 3 && (rest.substr(rest.size() - 3) == "[A]" || rest.substr(rest.size() - 3) == "[a]")) {
        w.type = 1;
        rest = trim_blanks(rest.substr(0, rest.size() - 3));
    }
    w.set_comment(normalise_comment(rest));
}

// The next blank-separated token of rest; rest moves past it.
std::string_view next_token(std::string_view& rest) {
    // Example: rest "  AB12 45.0" gives "AB12" and leaves " 45.0". With no blank or tab left the
    // whole of rest is the token and rest becomes empty; an empty rest gives an empty token.
    rest = trim_blanks(rest);
    const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view token = rest.substr(0, end);
    rest = rest.substr(end);
    return token;
}

// Identifier text of the SeeYou, WinPilot and CompeGPS files: up to the first
// blank, at most 6 characters, lower case raised.
std::string short_id(std::string_view text) {
    text = trim_blanks(text);
    // Surrounding double quotes are dropped first, so "\"abc def\"" gives "ABC" and "glider7"
    // gives "GLIDER". Only ASCII a to z are raised.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = trim_blanks(text.substr(1, text.size() - 2));
    std::string id(text.substr(0, std::min(text.find(' '), text.size())));
    if (id.size() > 6) id.resize(6);
    for (char& c : id) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return id;
}

bool set_position(Waypoint& w, double lat_degrees, double lon_degrees) {
    // The limits exclude their ends, so a latitude of exactly 90 or -90, or a longitude of exactly
    // 180 or -180, is refused. The negated form also refuses NaN, for which every comparison is
    // false. On refusal w is left unchanged.
    if (!(lat_degrees > -90 && lat_degrees < 90 && lon_degrees > -180 && lon_degrees < 180)) return false;
    w.latitude = degrees_to_semicircles(lat_degrees);
    w.longitude = degrees_to_semicircles(lon_degrees);
    return true;
}

bool set_utm_position(Waypoint& w, std::string_view zone_text, std::string_view east_text, std::string_view north_text) {
    UtmPosition utm;
    double east = 0, north = 0;
    // Easting must lie in 0..1000000 and northing in 0..20000000, ends included, before the
    // conversion is tried. A zone that does not parse, or a refusal from geo_from_utm_checked,
    // also gives false and leaves w's position unset.
    if (parse_zone_text(zone_text, utm.zone, utm.band) != 0 || parse_decimal_text(east_text, east) != 0 ||
        parse_decimal_text(north_text, north) != 0 || east < 0 || east > 1000000 || north < 0 || north > 20000000) {
        return false;
    }
    utm.easting = east;
    utm.northing = north;
    GeoPosition geo;
    if (!geo_from_utm_checked(utm, geo)) return false;
    w.latitude = radians_to_semicircles(geo.latitude);
    w.longitude = radians_to_semicircles(geo.longitude);
    return true;
}

}  // namespace

int read_ozi_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    // Starting at 4 skips the four header lines. Fields: f[1] identifier, f[2] and f[3] latitude
    // and longitude in degrees, f[4] date in days, and f[5], which must be a whole number. The
    // comment comes from f[10] and the altitude in feet from f[14], each only when the line has
    // that many fields.
    return read_lines(context, text, 4, "Decoding waypoint file", out,
                      [&](std::string_view line, Waypoint& w, bool&) {
                          if (blank_line(line)) return LineResult::Skipped;
                          const std::vector<std::string_view> f = split_fields(line, ',');
                          if (f.size() < 6) return LineResult::Bad;
                          double lat = 0, lon = 0, date = 0;
                          int64_t symbol = 0;
                          // An empty date counts as 0, as other programs write it for "no date".
                          const bool dated = !trim_blanks(f[4]).empty();
                          if (!parse_number(f[2], lat) || !parse_number(f[3], lon) || !set_position(w, lat, lon) ||
                              (dated && !parse_number(f[4], date)) || !parse_whole(f[5], symbol)) {
                              return LineResult::Bad;
                          }
                          if (date == 0) {
                              w.time = context.now;
                          } else {
                              // The clamp keeps times between 0 and (82583 - 32873) × 86400 =
                              // 4294944000, which still fits uint32_t. Adding 0.5 rounds on
                              // truncation: 32873.5 gives 43200.5, stored as 43200.
                              date = std::min(std::max(date, static_cast<double>(kDelphiDayOfTimeBase)), 82583.0);
                              w.time = static_cast<uint32_t>((date - kDelphiDayOfTimeBase) * 86400.0 + 0.5);
                          }
                          if (f.size() > 10) w.set_comment(normalise_comment(trim_blanks(f[10])));
                          if (f.size() > 14) {
                              double feet = 0;
                              // The limit is checked on the metre value before the special case.
                              // -777 feet gives 0, and any other negative height is raised to 0.
                              // Example: 1000 feet is 304.8 metres, rounded to 305.
                              if (!parse_number(f[14], feet) || std::fabs(feet * 0.3048) > kWaypointAltitudeLimit) {
                                  return LineResult::Bad;
                              }
                              const int64_t metres = feet == -777 ? 0 : round_half_away(feet * 0.3048);
                              w.altitude = static_cast<int32_t>(std::max<int64_t>(metres, 0));
                          }
                          // The identifier is handled last, so a line with a bad position or
                          // altitude is reported as bad before read_waypoint_id sees its
                          // identifier.
                          return take_id(context, f[1], w);
                      });
}

int read_geo_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    // Starting at 1 skips the "$FormatGEO" line. Layout: identifier, latitude, a blank, longitude,
    // a blank, altitude, then the comment with an optional airfield mark.
    return read_lines(context, text, 1, "Decoding waypoint file", out,
                      [&](std::string_view line, Waypoint& w, bool&) {
                          if (blank_line(line)) return LineResult::Skipped;
                          std::string_view rest = line;
                          const std::string_view id = next_token(rest);
                          double lat = 0, lon = 0;
                          // parse_coord_field gives the number of characters it used, or a
                          // negative value on failure. Each coordinate must be followed directly
                          // by a blank; otherwise the line is bad.
                          int used = parse_coord_field(rest, CoordAxis::Latitude, lat);
                          if (used < 0) return LineResult::Bad;
                          rest.remove_prefix(static_cast<std::size_t>(used));
                          if (rest.empty() || rest.front() != ' ') return LineResult::Bad;
                          used = parse_coord_field(rest, CoordAxis::Longitude, lon);
                          if (used < 0) return LineResult::Bad;
                          rest.remove_prefix(static_cast<std::size_t>(used));
                          if (rest.empty() || rest.front() != ' ') return LineResult::Bad;
                          double altitude = 0;
                          if (!parse_number(next_token(rest), altitude) || std::fabs(altitude) > kWaypointAltitudeLimit ||
                              !set_position(w, lat, lon)) {
                              return LineResult::Bad;
                          }
                          // The altitude is a decimal, rounded, and keeps its sign; the UTM and
                          // Ozi readers raise negative altitudes to 0 instead.
                          w.altitude = static_cast<int32_t>(round_half_away(altitude));
                          w.time = context.now;
                          take_comment_with_airfield(rest, w);
                          return take_id(context, id, w);
                      });
}

int read_utm_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    // Starting at 1 skips the "$FormatUTM" line. Layout: identifier, zone, easting, northing,
    // altitude as a whole number of metres, then the comment.
    return read_lines(context, text, 1, "Decoding waypoint file", out,
                      [&](std::string_view line, Waypoint& w, bool&) {
                          if (blank_line(line)) return LineResult::Skipped;
                          std::string_view rest = line;
                          const std::string_view id = next_token(rest);
                          const std::string_view zone = next_token(rest);
                          const std::string_view east = next_token(rest);
                          const std::string_view north = next_token(rest);
                          int64_t altitude = 0;
                          if (!set_utm_position(w, zone, east, north) || !parse_whole(next_token(rest), altitude) ||
                              std::abs(altitude) > static_cast<int64_t>(kWaypointAltitudeLimit)) {
                              return LineResult::Bad;
                          }
                          // A negative altitude that passed the limit is stored as 0.
                          w.altitude = static_cast<int32_t>(std::max<int64_t>(altitude, 0));
                          w.time = context.now;
                          take_comment_with_airfield(rest, w);
                          return take_id(context, id, w);
                      });
}

namespace {

// SeeYou fields: ',' outside double quotes separates.
std::vector<std::string_view> split_quoted(std::string_view line) {
    // Each '"' toggles the quoted state and stays in the field text. Example: the line "A,B",x,
    // gives "A,B" (quotes kept), x and an empty last field. Even an empty line gives one field.
    std::vector<std::string_view> fields;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ',' && !quoted) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(line.substr(start));
    return fields;
}

// "DDMM.mmmN" / "DDDMM.mmmE" in degrees.
bool parse_cup_coordinate(std::string_view text, CoordAxis axis, double& degrees) {
    double radians = 0;
    if (parse_ddmm_text(trim_blanks(text), axis, radians) != 0) return false;
    // parse_ddmm_text gives radians; dividing by kDegreesToRadians turns them back into degrees.
    degrees = radians / kDegreesToRadians;
    return true;
}

}  // namespace

int read_cup_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    // Starting at 1 skips the column heading line.
    return read_lines(context, text, 1, "Decoding SeeYou file", out,
                      [&](std::string_view line, Waypoint& w, bool& stop) {
                          // A line starting with "-----" ends the waypoint list: it is skipped,
                          // and no line after it is read.
                          if (starts_with_text(line, "-----")) {
                              stop = true;
                              return LineResult::Skipped;
                          }
                          const std::vector<std::string_view> f = split_quoted(line);
                          const std::string_view name = trim_blanks(f[0]);
                          // f[0] always exists, since split_quoted gives at least one field. Lines
                          // with fewer than 8 fields, or with a name not wrapped in double quotes,
                          // are skipped rather than reported.
                          if (f.size() < 8 || name.size() < 2 || name.front() != '"' || name.back() != '"') {
                              return LineResult::Skipped;
                          }
                          std::string_view comment = name.substr(1, name.size() - 2);
                          if (comment.size() > 40) comment = comment.substr(0, 40);
                          w.set_comment(normalise_comment(comment));
                          double lat = 0, lon = 0;
                          if (!parse_cup_coordinate(f[3], CoordAxis::Latitude, lat) ||
                              !parse_cup_coordinate(f[4], CoordAxis::Longitude, lon) || !set_position(w, lat, lon)) {
                              return LineResult::Bad;
                          }
                          std::string_view elev = trim_blanks(f[5]);
                          double factor = 1.0;
                          // The unit is required: "1200ft" gives 1200 × 0.3048 = 365.76, stored as
                          // 366, and "350m" gives 350, but "350" alone is a bad line. An empty
                          // elevation leaves 0. The limit is checked on the number before the feet
                          // factor.
                          if (elev.ends_with("ft")) {
                              factor = 0.3048;
                              elev.remove_suffix(2);
                          } else if (elev.ends_with("m")) {
                              elev.remove_suffix(1);
                          } else if (!elev.empty()) {
                              return LineResult::Bad;
                          }
                          double value = 0;
                          if (!elev.empty() && (!parse_number(elev, value) || std::fabs(value) > kWaypointAltitudeLimit)) {
                              return LineResult::Bad;
                          }
                          w.altitude = static_cast<int32_t>(round_half_away(value * factor));
                          int64_t style = 0;
                          const std::string_view style_text = trim_blanks(f[6]);
                          // Styles 2 and 5 mark an airfield. Any other style, or one that does not
                          // parse, leaves the type as it was.
                          if (!style_text.empty() && parse_whole(style_text, style) && (style == 2 || style == 5)) w.type = 1;
                          w.time = context.now;
                          // A waypoint without a code is known by its name.
                          std::string id = short_id(f[1]);
                          // With an empty code the name, already without its quotes, supplies the
                          // identifier: "Lake Hill" gives "LAKE".
                          if (id.empty()) id = short_id(name.substr(1, name.size() - 2));
                          return take_id(context, id, w);
                      });
}

namespace {

// "DD:MM.mmmH" or "DD:MM:SSH" in degrees.
bool parse_winpilot_coordinate(std::string_view text, CoordAxis axis, double& degrees) {
    // Example: "52:07.500N" gives 52 + 7.5 / 60 = 52.125. "52:07:30N" gives the minutes 7 + 30 /
    // 60 = 7.5 and the same result. 'S' or 'W' negates. A letter that does not fit the axis, such
    // as 'E' on a latitude, is refused.
    text = trim_blanks(text);
    if (text.size() < 4) return false;
    const char hemisphere = text.back();
    const bool lat = axis == CoordAxis::Latitude;
    int sign = 0;
    if ((lat && (hemisphere == 'N' || hemisphere == 'n')) || (!lat && (hemisphere == 'E' || hemisphere == 'e'))) sign = 1;
    if ((lat && (hemisphere == 'S' || hemisphere == 's')) || (!lat && (hemisphere == 'W' || hemisphere == 'w'))) sign = -1;
    if (sign == 0) return false;
    text.remove_suffix(1);
    const std::vector<std::string_view> parts = split_fields(text, ':');
    int64_t d = 0, m = 0;
    // Whole degrees must be 0..89 for latitude and 0..179 for longitude; the minutes add at most
    // just under 1.
    if (parts.size() < 2 || parts.size() > 3 || !parse_whole(parts[0], d) || d < 0 || d >= (lat ? 90 : 180)) return false;
    double minutes = 0;
    if (parts.size() == 3) {
        int64_t s = 0;
        if (!parse_whole(parts[1], m) || !parse_whole(parts[2], s) || s < 0 || s >= 60) return false;
        minutes = static_cast<double>(m) + s / 60.0;
    } else {
        if (!parse_number(parts[1], minutes)) return false;
        // With decimal minutes the whole part goes into m, so the 0..59 check below covers both
        // forms.
        m = static_cast<int64_t>(minutes);
    }
    if (m < 0 || m >= 60 || minutes < 0) return false;
    degrees = sign * (static_cast<double>(d) + minutes / 60.0);
    return true;
}

}  // namespace

int read_winpilot_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    // Starting at 0, since the file has no header; lines starting with '*' after trimming are
    // skipped. Fields: f[0] identifier, f[1] and f[2] coordinates, f[3] altitude with an optional
    // F/f (feet) or M/m (metres) suffix, f[4] kind, f[5] comment.
    return read_lines(context, text, 0, "Decoding WinPilot file", out,
                      [&](std::string_view line, Waypoint& w, bool&) {
                          if (blank_line(line) || starts_with_text(trim_blanks(line), "*")) return LineResult::Skipped;
                          const std::vector<std::string_view> f = split_fields(line, ',');
                          if (f.size() < 6) return LineResult::Bad;
                          double lat = 0, lon = 0;
                          if (!parse_winpilot_coordinate(f[1], CoordAxis::Latitude, lat) ||
                              !parse_winpilot_coordinate(f[2], CoordAxis::Longitude, lon) || !set_position(w, lat, lon)) {
                              return LineResult::Bad;
                          }
                          std::string_view alt = trim_blanks(f[3]);
                          double factor = 1.0;
                          if (!alt.empty() && (alt.back() == 'F' || alt.back() == 'f')) {
                              factor = 0.3048;
                              alt.remove_suffix(1);
                          } else if (!alt.empty() && (alt.back() == 'M' || alt.back() == 'm')) {
                              alt.remove_suffix(1);
                          }
                          double value = 0;
                          if (!parse_number(alt, value) || std::fabs(value) > kWaypointAltitudeLimit) return LineResult::Bad;
                          w.altitude = static_cast<int32_t>(round_half_away(value * factor));
                          const std::string_view kind = trim_blanks(f[4]);
                          // Only a kind starting with upper-case 'A' marks an airfield; any other
                          // kind sets the type to 0.
                          w.type = !kind.empty() && kind.front() == 'A' ? 1 : 0;
                          std::string_view comment = trim_blanks(f[5]);
                          if (comment.size() > 40) comment = comment.substr(0, 40);
                          w.set_comment(normalise_comment(comment));
                          w.time = context.now;
                          return take_id(context, short_id(f[0]), w);
                      });
}

namespace {

// Splits at runs of blanks into at most nine fields, the ninth running to the end.
std::vector<std::string_view> split_compegps(std::string_view line) {
    // Example: "W  AB1 A 45.5N 7.25E x y 350 my comment here" gives nine fields, the ninth being
    // "my comment here" with its inner blanks kept. A shorter line gives fewer fields, and a blank
    // line gives none.
    std::vector<std::string_view> fields;
    std::string_view rest = trim_blanks(line);
    while (!rest.empty()) {
        if (fields.size() == 8) {
            fields.push_back(rest);
            break;
        }
        fields.push_back(next_token(rest));
        rest = trim_blanks(rest);
    }
    return fields;
}

// Decimal degrees followed by an optional degree sign and the hemisphere letter.
bool parse_compegps_degrees(std::string_view text, CoordAxis axis, double& degrees) {
    if (text.empty()) return false;
    // The hemisphere letter may be in either case. The sign comes only from the letter, and a
    // negative number is refused: "45.5S" gives -45.5.
    const char h = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    const bool lat = axis == CoordAxis::Latitude;
    const int sign = (lat && h == 'N') || (!lat && h == 'E') ? 1 : (lat && h == 'S') || (!lat && h == 'W') ? -1 : 0;
    if (sign == 0) return false;
    text.remove_suffix(1);
    // A trailing 0xBA byte is dropped, and then a 0xC2 byte before it, in that order.
    if (!text.empty() && text.back() == '\xBA') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\xC2') text.remove_suffix(1);  // the degree sign in UTF-8
    double value = 0;
    if (!parse_number(text, value) || value < 0) return false;
    degrees = sign * value;
    return true;
}

// Each text character is lowered before it is compared, so only a lower-case prefix can match:
// "Airport x" matches "airport".
bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

int read_compegps_waypoints(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    // With no lines, or a first line that is not the datum header, this returns 0 without a
    // message, so the dispatcher goes on to the WinPilot reader.
    out.clear();
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.empty()) return 0;
    const std::vector<std::string_view> head = split_compegps(lines[0]);
    const std::string_view first = trim_blanks(lines[0]);
    // The header must be exactly three tokens: "G", and then "WGS 84" as the text after the
    // leading G and blanks.
    if (head.size() != 3 || head[0] != "G" || first.substr(first.find_first_not_of("G \t")) != "WGS 84") return 0;
    // True only while the last W line was taken. read_lines pushes a taken waypoint before the
    // next line is read, so out.back() is then that waypoint. "w" lines leave the flag as it is,
    // and any other line clears it.
    bool after_waypoint = false;
    const int n = read_lines(context, text, 1, "Decoding CompeGPS file", out,
                             [&](std::string_view line, Waypoint& w, bool&) {
                                 const std::vector<std::string_view> f = split_compegps(line);
                                 if (f.empty()) return LineResult::Skipped;
                                 // A "w" detail line whose text begins with airport or airfield,
                                 // in any case, marks the waypoint just taken as an airfield.
                                 // Several such lines in a row all refer to the same waypoint.
                                 if (f[0] == "w") {
                                     const std::string_view rest = trim_blanks(trim_blanks(line).substr(1));
                                     if (after_waypoint && (starts_with_any_case(rest, "airport") ||
                                                            starts_with_any_case(rest, "airfield"))) {
                                         out.back().type = 1;
                                     }
                                     return LineResult::Skipped;
                                 }
                                 after_waypoint = false;
                                 if (f[0] != "W") return LineResult::Skipped;
                                 if (f.size() < 8) return LineResult::Bad;
                                 // An f[2] of "A" means degrees with hemisphere letters in f[3]
                                 // and f[4]. Any other f[2] is read as a UTM zone, with easting
                                 // f[3] and northing f[4].
                                 if (f[2] == "A") {
                                     double lat = 0, lon = 0;
                                     if (!parse_compegps_degrees(f[3], CoordAxis::Latitude, lat) ||
                                         !parse_compegps_degrees(f[4], CoordAxis::Longitude, lon) ||
                                         !set_position(w, lat, lon)) {
                                         return LineResult::Bad;
                                     }
                                 } else if (!set_utm_position(w, f[2], f[3], f[4])) {
                                     return LineResult::Bad;
                                 }
                                 double altitude = 0;
                                 if (!parse_number(f[7], altitude) || std::fabs(altitude) > kWaypointAltitudeLimit) {
                                     return LineResult::Bad;
                                 }
                                 w.altitude = static_cast<int32_t>(round_half_away(altitude));
                                 // The ninth field is the rest of the line, cut to 40 characters.
                                 if (f.size() > 8) {
                                     std::string_view comment = f[8];
                                     if (comment.size() > 40) comment = comment.substr(0, 40);
                                     w.set_comment(normalise_comment(comment));
                                 }
                                 w.time = context.now;
                                 const LineResult r = take_id(context, short_id(f[1]), w);
                                 // Only a taken line lets following "w" lines mark it; a skipped
                                 // or bad identifier does not.
                                 after_waypoint = r == LineResult::Taken;
                                 return r;
                             });
    return n;
}

}  // namespace zk
