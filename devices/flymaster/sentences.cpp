/*
 * Composes the Flymaster request sentences and checks the instrument's answers. with_checksum
 * appends the checksum of everything after the first character to each outgoing sentence, and
 * check_body_checksum validates incoming lines that have lost their '$', giving the error numbers
 * 1 to 4 that the product, waypoint and waypoint-answer parsers pass on. Those parsers split the
 * body at commas with split_fields, while the flight-list parser uses nmea_split instead.
 */
#include "devices/flymaster/sentences.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/geodesy/nmea.h"
#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/model/system_time.h"
#include "core/model/track_list_fields.h"

namespace zk::flymaster {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Always returns at least one field: an empty body gives one empty field, and "A,,B," gives A, an
// empty field, B and a trailing empty field.
std::vector<std::string_view> split_fields(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = body.find(',', from);
        if (at == std::string_view::npos) {
            fields.push_back(body.substr(from));
            return fields;
        }
        fields.push_back(body.substr(from, at - from));
        from = at + 1;
    }
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// An unsigned decimal with '.' or ',' as decimal mark and blanks around it;
// an empty field reads as 0.
bool parse_unsigned_decimal(std::string_view text, double& value) {
    // value is overwritten even on failure; "12,5" reads 12.5 and ".5" reads 0.5, while a sign or
    // a second decimal mark leaves characters unread and fails.
    text = trim_blanks(text);
    value = 0.0;
    std::size_t i = 0;
    while (i < text.size() && is_digit(text[i])) value = value * 10.0 + (text[i++] - '0');
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        double weight = 0.1;
        while (i < text.size() && is_digit(text[i])) {
            value += (text[i++] - '0') * weight;
            weight *= 0.1;
        }
    }
    return i == text.size();
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Only repeats are dropped: "A  B   C " becomes "A B C ", and a single leading or trailing blank
// stays.
std::string collapse_blanks(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

std::string with_checksum(std::string_view sentence, bool upper_case) {
    // The first character, normally '$', is left out of the sum; upper_case only changes the case
    // of the two hex digits.
    const uint8_t sum = nmea_checksum(sentence.substr(sentence.empty() ? 0 : 1));
    char tail[8];
    std::snprintf(tail, sizeof tail, upper_case ? "*%02X\r\n" : "*%02x\r\n", sum);
    return std::string(sentence) + tail;
}

std::string flight_request(uint32_t start_time) {
    const SystemTime t = date_from_timestamp(start_time);
    char text[40];
    // The year is printed as its two digits past 2000, e.g. 2023 as 23.
    std::snprintf(text, sizeof text, "$PFMDNL,%02d%02d%02d%02d%02d%02d,", (t.year - 2000) % 100, t.month, t.day,
                  t.hour, t.minute, t.second);
    return with_checksum(text);
}

int check_body_checksum(std::string_view line, std::string_view& body) {
    // The last '*' is taken, and the checks run in a fixed order: no '*' gives 4, fewer than two
    // hex digits after it 1, extra characters 2, and only a well-formed line can reach the
    // mismatch 3.
    const std::size_t star = line.rfind('*');
    if (star == std::string_view::npos) return 4;
    if (line.size() < star + 3 || hex_digit_value(line[star + 1]) < 0 || hex_digit_value(line[star + 2]) < 0) return 1;
    if (line.size() > star + 3) return 2;
    body = line.substr(0, star);
    const int sent = hex_digit_value(line[star + 1]) * 16 + hex_digit_value(line[star + 2]);
    return nmea_checksum(body) == sent ? 0 : 3;
}

bool parse_product_answer(std::string_view line, ProductAnswer& answer) {
    std::string_view body;
    if (check_body_checksum(line, body) != 0) return false;
    const std::vector<std::string_view> f = split_fields(body);
    // Field 2 is skipped; the kept fields are cut to 40, 50 and 10 characters.
    if (f.size() < 5 || f[0] != "PBRSNP") return false;
    answer.product_name = std::string(f[1].substr(0, 40));
    answer.serial_number = std::string(f[3].substr(0, 50));
    answer.software_version = std::string(f[4].substr(0, 10));
    return true;
}

const char* parse_flight_list_line(std::string_view line, FlightListEntry& entry) {
    std::array<std::string_view, 10> fields;
    const int n = nmea_split(line, fields);
    if (n < 6) return "Too few parameters";
    if (fields[0] != "$PFMLST") return "Bad NMEA identifier";
    if (!parse_list_number(fields[1], entry.count)) return "Bad track count parameter";
    if (!parse_list_number(fields[2], entry.number)) return "Bad track index parameter";
    SystemTime date;
    if (!parse_list_date(fields[3], date)) return "Bad track date parameter";
    int h = 0, m = 0, s = 0;
    if (!parse_list_time(fields[4], h, m, s)) return "Bad track time parameter";
    date.hour = static_cast<uint16_t>(h);
    date.minute = static_cast<uint16_t>(m);
    date.second = static_cast<uint16_t>(s);
    entry.start = timestamp_from_date(date);
    entry.duration = 0;
    // Entries numbered 100 or more have no duration read and keep 0; otherwise e.g. 01:30:15 gives
    // 5415 seconds.
    if (entry.number < 100) {
        if (!parse_list_time(fields[5], h, m, s)) return "Bad track duration parameter";
        entry.duration = static_cast<uint32_t>(h * 3600 + m * 60 + s);
    }
    return nullptr;
}

int parse_waypoint_line(std::string_view rest, WaypointLine& waypoint) {
    // The identifier is put back in front so the checksum covers it too and the fields keep their
    // positions, with field 0 the identifier.
    const std::string line = "PFMWPL," + std::string(rest);
    std::string_view body;
    if (const int error = check_body_checksum(line, body); error != 0) return error;
    const std::vector<std::string_view> f = split_fields(body);
    if (f.size() < 7) return 5;
    if (!parse_unsigned_decimal(f[1], waypoint.latitude)) return 6;
    const std::string_view ns = trim_blanks(f[2]);
    if (ns != "N" && ns != "S") return 7;
    if (!parse_unsigned_decimal(f[3], waypoint.longitude)) return 8;
    const std::string_view ew = trim_blanks(f[4]);
    if (ew != "E" && ew != "W") return 9;
    if (!parse_unsigned_decimal(f[5], waypoint.altitude)) return 10;
    waypoint.name = collapse_blanks(f[6]);
    if (trim_blanks(waypoint.name).empty()) return 11;
    // Signs are applied only once every check has passed, but an early failure can leave waypoint
    // partly filled.
    if (ns == "S") waypoint.latitude = -waypoint.latitude;
    if (ew == "W") waypoint.longitude = -waypoint.longitude;
    int type = 0;
    // The eighth field is optional; only a value reading as 1 marks an airfield.
    waypoint.airfield = f.size() >= 8 && parse_list_number(collapse_blanks(f[7]), type) && type == 1;
    return 0;
}

Waypoint to_waypoint(const WaypointLine& line, uint32_t time) {
    Waypoint w;
    w.latitude = radians_to_semicircles(line.latitude * kDegreesToRadians);
    w.longitude = radians_to_semicircles(line.longitude * kDegreesToRadians);
    // Adding 0.5 before the cast rounds non-negative altitudes to the nearest metre.
    w.altitude = static_cast<int32_t>(line.altitude + 0.5);
    std::string id;
    // The ID is the name up to its first blank, in capitals and at most kWaypointIdMax characters,
    // e.g. "Col Vert" gives "COL"; the comment keeps the whole name.
    for (const char c : line.name) {
        if (c == ' ' || id.size() == kWaypointIdMax) break;
        id += upper(c);
    }
    w.set_id(id);
    w.set_comment(line.name);
    w.type = line.airfield ? 1 : 0;
    w.time = time;
    return w;
}

std::string upload_name_field(const Waypoint& waypoint) {
    std::string name(waypoint.comment_text().substr(0, 16));
    name.resize(16, ' ');
    return name;
}

std::string waypoint_upload_sentence(const Waypoint& waypoint) {
    // Milliminutes are written as DDMM.mmm: 2850500 is 47 degrees (2820000) with 30500 left,
    // giving "4730.500".
    const int32_t lat = semicircles_to_milliminutes(waypoint.latitude);
    const int32_t lon = semicircles_to_milliminutes(waypoint.longitude);
    const int32_t alat = std::abs(lat);
    const int32_t alon = std::abs(lon);
    // Clamped to 0..9999 to fit the four-digit field.
    const int altitude = waypoint.altitude < 0 ? 0 : (waypoint.altitude > 9999 ? 9999 : waypoint.altitude);
    char text[120];
    std::snprintf(text, sizeof text, "$PFMWPR,%04d.%03d,%c,%05d.%03d,%c,,%s,%04d",
                  alat / 60000 * 100 + alat % 60000 / 1000, alat % 1000, lat < 0 ? 'S' : 'N',
                  alon / 60000 * 100 + alon % 60000 / 1000, alon % 1000, lon < 0 ? 'W' : 'E',
                  upload_name_field(waypoint).c_str(), altitude);
    std::string sentence = text;
    if (waypoint.type == 1) sentence += ",1";
    return with_checksum(sentence, true);
}

// With software 1.14 the answer must echo the name field unchanged in field 1; other versions must
// answer ACK followed by the name in capitals with every non-alphanumeric character as a blank,
// e.g. "Col d'Iz" as "COL D IZ". 5 means too few fields, 6 no ACK, 7 a different name.
int check_waypoint_answer(std::string_view rest, std::string_view name_field, std::string_view software_version) {
    const std::string line = "PFMWPR," + std::string(rest);
    std::string_view body;
    if (const int error = check_body_checksum(line, body); error != 0) return error;
    const std::vector<std::string_view> f = split_fields(body);
    if (software_version == "1.14") {
        if (f.size() < 2) return 5;
        return f[1] == name_field ? 0 : 7;
    }
    std::string normalised(name_field);
    for (char& c : normalised) {
        c = upper(c);
        if (!((c >= 'A' && c <= 'Z') || is_digit(c))) c = ' ';
    }
    if (f.size() < 3) return 5;
    if (f[1] != "ACK") return 6;
    return f[2] == normalised ? 0 : 7;
}

}  // namespace zk::flymaster
