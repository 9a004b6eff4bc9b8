/*
 * Decodes an IGC log fed one byte at a time. feed collects a record's type letter and body up to
 * LF, then decode_record dispatches A (manufacturer and logger), H (only the flight date) and B
 * (one position), counts G, and accepts other types without reading them. Positions need a date
 * from an earlier HFDTE record; their times are that date plus the time of day plus a day offset
 * for midnight crossings. Negative decoder results are kept in error_value_ for error_text, and
 * reset restores the starting state.
 */
#include "formats/igc/igc_download_decoder.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "core/geodesy/nmea.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"

namespace zk {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Unsigned decimal field of fixed width; -1 when any character is not a digit.
int digits(std::string_view text, std::size_t offset, std::size_t width) {
    int value = 0;
    for (std::size_t i = offset; i < offset + width; ++i) {
        if (!is_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Signed altitude field: an optional leading '-', then digits.
bool altitude(std::string_view text, std::size_t offset, std::size_t width, int32_t& value) {
    std::size_t i = offset;
    const bool negative = text[i] == '-';
    if (negative) ++i;
    // A lone '-' (or width 0) is rejected; with width 5, "-0012" gives -12 and "00345" gives 345.
    if (i == offset + width) return false;
    int32_t v = 0;
    for (; i < offset + width; ++i) {
        if (!is_digit(text[i])) return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

double angle_radians(int degrees, int minutes, int thousandths) {
    // Degrees, minutes and thousandths of a minute: 47, 12, 345 give 47 + 0.2 + 0.00575 = 47.20575
    // degrees, then radians.
    return (degrees + minutes / 60.0 + thousandths / 60000.0) * kDegreesToRadians;
}

}  // namespace

void IgcDownloadDecoder::reset() {
    in_line_ = false;
    type_ = 0;
    body_.clear();
    line_number_ = 1;
    error_value_ = 0;
    has_a_record_ = false;
    manufacturer_.clear();
    logger_id_.clear();
    g_records_ = 0;
    has_date_ = false;
    date_ = 0;
    day_offset_ = 0;
    previous_b_ = 0;
    start_time_ = 0;
    positions_.clear();
}

IgcDownloadDecoder::Step IgcDownloadDecoder::feed(uint8_t byte) {
    if (!in_line_) {
        if (byte == '\n') {
            ++line_number_;
            return Step::Continue;
        }
        if (byte == '\r') return Step::Continue;
        // Blank lines and CR bytes between records are skipped; any other byte outside 'A'..'Z' at
        // a line start stops decoding and is kept for the message.
        if (byte < 'A' || byte > 'Z') {
            error_value_ = byte;
            return Step::BadRecordType;
        }
        in_line_ = true;
        type_ = static_cast<char>(byte);
        body_.clear();
        return Step::Continue;
    }
    if (byte != '\n') {
        body_ += static_cast<char>(byte);
        // The limit counts the body without its type letter but with any CR.
        if (body_.size() > kMaxRecord) return Step::TooLong;
        return Step::Continue;
    }
    in_line_ = false;
    ++line_number_;
    std::string_view body = body_;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);  // the line end is not content
    const int result = decode_record(type_, body);
    if (result < 0) {
        // Decoder codes are negative; their positive value is kept for error_text.
        error_value_ = -result;
        return Step::FormatError;
    }
    return result == 1 ? Step::Position : Step::Continue;
}

int IgcDownloadDecoder::decode_record(char type, std::string_view body) {
    switch (type) {
    case 'A': return decode_a(body);
    case 'H': return decode_h(body);
    case 'B': return decode_b(body);
    // G records are only counted; their content is not checked.
    case 'G': ++g_records_; return 0;
    default: return 0;
    }
}

int IgcDownloadDecoder::decode_a(std::string_view body) {
    // -28 for a short body, -29 for a character that is not alphanumeric among the first six.
    if (body.size() < 6) return -28;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!is_alnum(body[i])) return -29;
    }
    has_a_record_ = true;
    manufacturer_.assign(body.substr(0, 3));
    logger_id_.assign(body.substr(3, 3));
    return 0;
}

int IgcDownloadDecoder::decode_h(std::string_view body) {
    // "HFDTEddmmyy" and the newer "HFDTEDATE:ddmmyy,nn".
    if (body.size() <= 9 || body.substr(0, 4) != "FDTE") return 0;
    std::size_t at = 4;
    // In the newer form the date follows "DATE:" and must be complete; the older form is already
    // at least ten characters long after the check above.
    if (body.substr(4, 5) == "DATE:") {
        at = 9;
        if (body.size() < at + 6) return -1;
    }
    // The field is ddmmyy: day at at, month at at + 2, year at at + 4, checked from the year
    // backwards, so the error codes follow that order.
    const int year = digits(body, at + 4, 2);
    if (year < 0) return -1;
    const int month = digits(body, at + 2, 2);
    if (month < 0) return -2;
    if (month == 0 || month > 12) return -3;
    const int day = digits(body, at, 2);
    if (day < 0) return -4;
    if (day == 0 || day > 31) return -5;

    SystemTime date{};
    // Two-digit years are taken as 2000 to 2099.
    date.year = static_cast<uint16_t>(2000 + year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    date_ = timestamp_from_date(date);
    has_date_ = true;
    // A new date restarts the midnight logic for the positions that follow.
    day_offset_ = 0;
    previous_b_ = 0;
    return 0;
}

int IgcDownloadDecoder::decode_b(std::string_view body) {
    // Body offsets after the 'B': 0 time hhmmss, 6 latitude ddmmmmm, 13 N/S, 14 longitude
    // dddmmmmm, 22 E/W, 24 pressure and 29 GNSS altitude of five characters each; offset 23 is not
    // checked.
    if (body.size() < 34) return -24;

    int32_t gnss = 0;
    int32_t pressure = 0;
    if (!altitude(body, 29, 5, gnss) || !altitude(body, 24, 5, pressure)) return -7;

    const int lon_th = digits(body, 19, 3);
    if (lon_th < 0) return -8;
    // Minutes of 60 or more would put a position off the globe (89 degrees
    // 71 minutes north, say); they count as a bad minutes field.
    const int lon_min = digits(body, 17, 2);
    if (lon_min < 0 || lon_min > 59) return -9;
    const int lon_deg = digits(body, 14, 3);
    if (lon_deg < 0) return -10;
    if (lon_deg > 179) return -11;
    if (body[22] != 'E' && body[22] != 'W') return -12;

    const int lat_th = digits(body, 10, 3);
    if (lat_th < 0) return -13;
    const int lat_min = digits(body, 8, 2);
    if (lat_min < 0 || lat_min > 59) return -14;
    const int lat_deg = digits(body, 6, 2);
    if (lat_deg < 0) return -15;
    if (lat_deg > 89) return -16;
    if (body[13] != 'N' && body[13] != 'S') return -17;

    const int seconds = digits(body, 4, 2);
    if (seconds < 0) return -18;
    if (seconds > 59) return -19;
    const int minutes = digits(body, 2, 2);
    if (minutes < 0) return -20;
    if (minutes > 59) return -21;
    const int hours = digits(body, 0, 2);
    if (hours < 0) return -22;
    if (hours > 23) return -23;

    // Fields are validated before the date, so a bad field reports its own code even when no H
    // record has been seen.
    if (!has_date_) return -25;

    double latitude = angle_radians(lat_deg, lat_min, lat_th);
    if (body[13] == 'S') latitude = -latitude;
    double longitude = angle_radians(lon_deg, lon_min, lon_th);
    if (body[22] == 'W') longitude = -longitude;

    const int32_t time_of_day = hours * 3600 + minutes * 60 + seconds;
    TrackPoint point;
    // The first position starts a segment and sets start_time_.
    if (positions_.empty()) {
        day_offset_ = 0;
        point.flags = kSegmentStart;
        start_time_ = date_ + static_cast<uint32_t>(time_of_day);
    } else if (previous_b_ >= time_of_day + 3600) {
        day_offset_ += 86400;
    }
    previous_b_ = time_of_day;
    point.time = day_offset_ + date_ + static_cast<uint32_t>(time_of_day);
    point.latitude = radians_to_semicircles(latitude);
    point.longitude = radians_to_semicircles(longitude);
    // The GNSS altitude is stored multiplied by ten, the pressure altitude as read.
    point.gps_altitude = gnss * 10;
    point.pressure_altitude = pressure;

    try {
        positions_.push_back(point);
    } catch (const std::bad_alloc&) {
        // A failed push_back leaves the earlier positions in place and reports -6.
        return -6;
    }
    return 1;
}

std::string IgcDownloadDecoder::error_text(Step step, ErrorWording wording) const {
    const bool numbered = wording == ErrorWording::Numbered;
    switch (step) {
    case Step::BadRecordType: {
        char text[40];
        // The offending byte is printed as two hex digits; a lowercase 'b' gives "(62)".
        std::snprintf(text, sizeof text, "%sBad record type (%02X)", numbered ? "E205 " : "", error_value_);
        return text;
    }
    case Step::TooLong:
        return numbered ? "E207 Too long sentence" : "Too long sentence";
    case Step::FormatError:
        return numbered ? fill_numbers("E206 Format error %", error_value_)
                        : fill_numbers("Format error % in IGC sentence", error_value_);
    // Other steps have no message and give an empty string.
    default:
        return {};
    }
}

}  // namespace zk
