/*
 * Converts a Waypoint to the texts of the edit-waypoint dialog and back. waypoint_fields prints
 * id, comment, height, type, a "YYYY-MM-DDTHH:MM:SS" timestamp and the position in degree or UTM
 * mode. read_waypoint_fields checks the fields in dialog order, reports the first problem in an
 * error box captioned "Edit waypoint" and returns -1. It edits a copy, so the caller's waypoint
 * changes only when every field is accepted. parse_timestamp_text reads back the timestamp form
 * that waypoint_fields prints.
 */
#include "analysis/tools/waypoint_fields.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/utm.h"
#include "core/geodesy/waypoint_text.h"
#include "analysis/tools/position_fields.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

constexpr std::string_view kCaption = "Edit waypoint";
// Upper bounds in metres for a typed easting and northing; read_position rejects values below 0 or
// above them.
constexpr double kMaxEasting = 1000000.0;
constexpr double kMaxNorthing = 20000000.0;

int fail(App& app, std::string_view message) {
    error_box(app, message, kCaption);
    return -1;
}

// Reads an unsigned decimal number of at most 9 digits; advances pos.
bool read_int(std::string_view text, std::size_t& pos, int& value) {
    // At most 9 digits are taken, so the value fits in an int. A tenth digit right after them
    // fails the read instead of splitting the number, and so does reading no digit at all: "2024"
    // gives 2024, while "-1" and "" fail.
    const std::size_t start = pos;
    int v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9) {
        v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')) {
        return false;
    }
    value = v;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Gregorian rule: 2000 is a leap year, 1900 and 2100 are not.
bool leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Degree mode reads latitude, then longitude; UTM mode reads zone, easting and northing,
// range-checks the numbers and converts through geo_from_utm. Both modes end in semicircles, which
// are written only on success.
int read_position(App& app, const WaypointFields& f, int32_t& latitude, int32_t& longitude) {
    GeoPosition geo;
    if (!f.utm) {
        if (field_is_blank(f.latitude)) {
            return fail(app, "Missing latitude input");
        }
        if (parse_coord_text(f.latitude, CoordAxis::Latitude, geo.latitude) != 0) {
            return fail(app, "Bad latitude input");
        }
        if (field_is_blank(f.longitude)) {
            return fail(app, "Missing longitude input");
        }
        if (parse_coord_text(f.longitude, CoordAxis::Longitude, geo.longitude) != 0) {
            return fail(app, "Bad longitude input");
        }
    } else {
        UtmPosition utm;
        if (field_is_blank(f.zone)) {
            return fail(app, "Missing zone input");
        }
        if (parse_zone_text(f.zone, utm.zone, utm.band) != 0) {
            return fail(app, "Bad zone input");
        }
        if (field_is_blank(f.easting)) {
            return fail(app, "Missing easting input");
        }
        if (parse_decimal_text(f.easting, utm.easting) != 0) {
            return fail(app, "Bad easting character");
        }
        // An easting of 1200000 fails here as out of range, after it has parsed without error.
        if (utm.easting < 0.0 || utm.easting > kMaxEasting) {
            return fail(app, "Easting value out of range");
        }
        if (field_is_blank(f.northing)) {
            return fail(app, "Missing northing input");
        }
        if (parse_decimal_text(f.northing, utm.northing) != 0) {
            return fail(app, "Bad northing character");
        }
        if (utm.northing < 0.0 || utm.northing > kMaxNorthing) {
            return fail(app, "Northing value out of range");
        }
        geo_from_utm(utm, geo);
    }
    position_to_semicircles(geo, latitude, longitude);
    return 0;
}

}  // namespace

int parse_timestamp_text(std::string_view text, uint32_t& timestamp) {
    // Leading spaces and tabs are skipped; trailing ones are allowed by the check after the
    // seconds.
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos) {
        return -1;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_int(text, pos, year) || !expect(text, pos, '-') || !read_int(text, pos, month) ||
        !expect(text, pos, '-') || !read_int(text, pos, day) || !expect(text, pos, 'T') ||
        !read_int(text, pos, hour) || !expect(text, pos, ':') || !read_int(text, pos, minute) ||
        !expect(text, pos, ':') || !read_int(text, pos, second)) {
        return -1;
    }
    if (text.find_first_not_of(" \t", pos) != std::string_view::npos) {
        return -1;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // read_int accepts digits only, so no part can be negative; the year is checked against the
    // time base below.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        return -1;
    }
    // February gets a 29th day only in leap years: 2024-02-29 passes, 2023-02-29 fails.
    const int days_in_month = kDays[month - 1] + (month == 2 && leap_year(year) ? 1 : 0);
    // The time base starts on 1989-12-31 and counts every fourth year as a leap year.
    const bool in_range = (year > 1989 && year <= 2099) || (year == 1989 && month == 12 && day == 31);
    if (day > days_in_month || !in_range) {
        return -1;
    }
    SystemTime date{};
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    date.hour = static_cast<uint16_t>(hour);
    date.minute = static_cast<uint16_t>(minute);
    date.second = static_cast<uint16_t>(second);
    timestamp = timestamp_from_date(date);
    return 0;
}

WaypointFields waypoint_fields(const Waypoint& w, bool utm) {
    WaypointFields f;
    f.id = std::string(w.id_text());
    f.comment = std::string(w.comment_text());
    f.height = std::to_string(w.altitude);
    // Any type other than 1 is shown as 0, and read_waypoint_fields applies the same mapping when
    // reading.
    f.type = w.type == 1 ? 1 : 0;
    const SystemTime d = date_from_timestamp(w.time);
    char text[48];
    // The year is unpadded and the other parts have two digits, e.g. 2023-07-04T09:05:00, the form
    // parse_timestamp_text accepts.
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    f.timestamp = text;
    f.utm = utm;
    const PositionFields p = position_fields(w.latitude, w.longitude, utm);
    f.latitude = p.latitude;
    f.longitude = p.longitude;
    f.zone = p.zone;
    f.easting = p.easting;
    f.northing = p.northing;
    return f;
}

int read_waypoint_fields(App& app, const WaypointFields& f, Waypoint& waypoint) {
    // The copy already gets id and comment before later fields are checked, but it is assigned
    // back only at the end, so a rejected field leaves the caller's waypoint unchanged.
    Waypoint w = waypoint;
    if (field_is_blank(f.id)) {
        return fail(app, "Missing ID input");
    }
    std::string id;
    if (parse_waypoint_id(f.id, id) != 0) {
        return fail(app, "Bad ID");
    }
    w.set_id(id);
    w.set_comment(normalise_comment(f.comment));

    if (field_is_blank(f.height)) {
        return fail(app, "Missing height input");
    }
    double height = 0.0;
    // Heights beyond ±1000000 are rejected, and accepted ones are rounded half away from zero:
    // 123.5 becomes 124.
    if (parse_decimal_text(f.height, height) != 0 || std::fabs(height) > 1000000.0) {
        return fail(app, "Bad height");
    }
    w.altitude = static_cast<int32_t>(std::lround(height));
    w.type = f.type == 1 ? 1 : 0;

    if (field_is_blank(f.timestamp)) {
        return fail(app, "Missing timestamp input");
    }
    if (parse_timestamp_text(f.timestamp, w.time) != 0) {
        return fail(app, "Bad timestamp input");
    }
    if (read_position(app, f, w.latitude, w.longitude) != 0) {
        return -1;
    }
    waypoint = w;
    return 0;
}

}  // namespace zk
