/*
 * Builds an OLC claim in these steps. First, check_user_info validates the typed information,
 * normalises the birth date and yields the flight number. olc_igc_file_name uses that number to
 * name the IGC file. olc_query_text embeds that name, the user fields and the five claim positions
 * in a URL-encoded query. Finally, write_olc_file stores the query, optionally followed by the IGC
 * text. Every query piece is appended to one growing string.
 */
#include "analysis/olc/olc_claim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "analysis/olc/olc_tables.h"

namespace zk {

size_t url_encode(std::string& out, std::string_view in) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : in) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // '&' is escaped too: inside a value it would split the query.
        if (alnum || (c != 0 && std::strchr("!$()*+,-._", c) != nullptr)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // The high nibble is written first, then the low one. For example, a space (0x20)
            // becomes "%20" and byte 0xE4 becomes "%E4".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    // This is the total length of out, including anything it held before the call, not the number
    // of bytes appended.
    return out.size();
}

bool check_birth_date(std::string& date) {
    if (date.size() != 8 || date[2] != '.' || date[5] != '.') {
        return false;
    }
    // These are the digit positions around the two dots at indices 2 and 5.
    for (const size_t i : {0, 1, 3, 4, 6, 7}) {
        if (date[i] < '0' || date[i] > '9') {
            return false;
        }
    }
    const int day = (date[0] - '0') * 10 + (date[1] - '0');
    const int month = (date[3] - '0') * 10 + (date[4] - '0');
    const int year = (date[6] - '0') * 10 + (date[7] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    // The leap test uses only the two-digit year. "29.02.00" is accepted because 0 % 4 == 0, while
    // "29.02.01" is refused.
    if (month == 2 && (day > 29 || (day == 29 && year % 4 != 0))) {
        return false;
    }
    if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11)) {
        return false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", day, month, year);
    date = text;
    return true;
}

std::string check_user_info(OlcUserInfo& info, int& flight_number_value) {
    if (info.first_name.empty()) {
        return "Missing first name";
    }
    if (info.last_name.empty()) {
        return "Missing last name";
    }
    if (info.birth_date.empty()) {
        return "Missing birth date";
    }
    if (!check_birth_date(info.birth_date)) {
        return "Bad birth date format";
    }
    // Both indices must address an entry of their table. Region 0 passes here, and olc_query_text
    // then sends no region for it.
    if (info.class_index < 0 || info.class_index >= static_cast<int>(olc_classes().size()) || info.region_index < 0 ||
        info.region_index >= static_cast<int>(olc_regions().size())) {
        return "Combo box read error";
    }
    if (info.glider_type.empty()) {
        return "Missing glider type";
    }
    if (info.start_place.empty()) {
        return "Missing start place";
    }
    if (info.flight_number.empty()) {
        return "Missing flight number";
    }
    const std::string& digits = info.flight_number;
    // At most nine digits keeps atoi within int range (999,999,999 < 2^31). Leading zeros are
    // allowed, so "007" yields 7.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return "Bad flight number input";
    }
    const int number = std::atoi(digits.c_str());
    // The range 1..35 keeps the number to one base-36 character for the short file name, from '1'
    // up to 'Z' for 35.
    if (number < 1 || number > 35) {
        return "Flight number out of range";
    }
    // flight_number_value is written only when every check passes.
    flight_number_value = number;
    return "";
}

namespace {

// Maps 0..9 to '0'..'9' and 10..35 to 'A'..'Z'. For example, month 12 gives 'C' and day 31 gives
// 'V'.
char base36(int value) { return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10); }

template <typename... Args>
void append(std::string& out, const char* pattern, Args... args) {
    // snprintf truncates anything beyond 159 characters. Free user text is therefore routed
    // through append_encoded instead of this helper.
    char text[160];
    std::snprintf(text, sizeof text, pattern, args...);
    out += text;
}

void append_encoded(std::string& out, const char* key, std::string_view value) {
    out += key;
    url_encode(out, value);
}

std::string time_of_day_text(uint32_t seconds_of_day, uint32_t extra_hours) {
    char text[32];
    // extra_hours is added only to the hour field. For example, 3700 s with 24 extra hours gives
    // "25:01:40".
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds_of_day / 3600 + extra_hours, seconds_of_day / 60 % 60,
                  seconds_of_day % 60);
    return text;
}

}  // namespace

// The long form is year-month-day-manufacturer-serial-flight with zero padding. The short form is
// the last digit of the year, then month, day and flight number in base 36, with 'X' before the
// serial. Without a source, fixed manufacturer and serial text are used instead.
std::string olc_igc_file_name(const SystemTime& date, int flight_number, bool long_name, const OlcIgcSource* source) {
    std::string name;
    if (long_name) {
        if (source != nullptr) {
            append(name, "%d-%02d-%02d-%s-%s-%02d", int{date.year}, int{date.month}, int{date.day},
                   source->manufacturer.c_str(), source->serial.c_str(), flight_number);
        } else {
            append(name, "%d-%02d-%02d-XZT-000-%02d", int{date.year}, int{date.month}, int{date.day}, flight_number);
        }
        return name;
    }
    if (source != nullptr) {
        append(name, "%d%c%cX%s%c", date.year % 10, base36(date.month), base36(date.day), source->serial.c_str(),
               base36(flight_number));
    } else {
        append(name, "%d%c%cX000%c", date.year % 10, base36(date.month), base36(date.day), base36(flight_number));
    }
    return name;
}

std::string olc_query_text(const OlcUserInfo& info, const std::string& igc_file_name,
                           std::span<const TrackPoint> points, const std::array<int32_t, 5>& claim,
                           int program_version) {
    // The first key carries no '&', so the first name is encoded directly after it.
    std::string q = "OLCvnolc=";
    url_encode(q, info.first_name);
    append_encoded(q, "&na=", info.last_name);
    append_encoded(q, "&geb=", info.birth_date);
    append_encoded(q, "&gty=", info.glider_type);
    append_encoded(q, "&sta=", info.start_place);
    const auto regions = olc_regions();
    if (info.region_index > 0 && info.region_index < static_cast<int>(regions.size())) {
        append_encoded(q, "&region=", regions[static_cast<size_t>(info.region_index)].code);
    }
    append_encoded(q, "&gid=", info.call_sign);
    const auto classes = olc_classes();
    // An out-of-range class index sends class code 0 rather than failing.
    const int class_code =
        info.class_index >= 0 && info.class_index < static_cast<int>(classes.size()) ? classes[info.class_index].code : 0;
    append(q, "&klasse=%d", class_code);
    append_encoded(q, "&igcfn=", igc_file_name);
    q += "&flugzeug=1";
    // Every claim entry must be a valid index into points, because they are used here without a
    // bounds check.
    const uint32_t start = points[static_cast<size_t>(claim[0])].time;
    const uint32_t finish = points[static_cast<size_t>(claim[4])].time;
    // The day number is the whole days in the start time plus a fixed offset.
    append(q, "&ft=%d", static_cast<int>(start / 86400 + 142078));
    append_encoded(q, "&s0=", time_of_day_text(start % 86400, 0));
    for (int w = 0; w < 5; ++w) {
        const TrackPoint& p = points[static_cast<size_t>(claim[w])];
        // Milliminutes split into degrees (/60000), whole minutes (/1000 % 60) and thousandths (%
        // 1000). For example, 3,061,500 gives 51, "01" and "500".
        const int32_t lat = semicircles_to_milliminutes(p.latitude);
        const int32_t lon = semicircles_to_milliminutes(p.longitude);
        const int32_t alat = lat < 0 ? -lat : lat;
        const int32_t alon = lon < 0 ? -lon : lon;
        append(q, "&w%dbh=%c&w%dbg=%d&w%dbm=%02d&w%dbmd=%03d", w, lat < 0 ? 'S' : 'N', w, alat / 60000, w,
               alat / 1000 % 60, w, alat % 1000);
        append(q, "&w%dlh=%c&w%dlg=%d&w%dlm=%02d&w%dlmd=%03d", w, lon < 0 ? 'W' : 'E', w, alon / 60000, w,
               alon / 1000 % 60, w, alon % 1000);
    }
    // A finish not later in the day than the start is on the next day.
    append_encoded(q, "&s4=", time_of_day_text(finish % 86400, finish % 86400 <= start % 86400 ? 24 : 0));
    // The version is split as hundreds and a two-digit remainder, so 477 gives "Zentrak477" and
    // 405 gives "Zentrak405".
    append(q, "&software=Zentrak%d%02d", program_version / 100, program_version % 100);
    return q;
}

int write_olc_file(const std::string& path, const std::string& query, const std::string* igc_text,
                   std::string& error) {
    // The lambda takes the errno value at the moment of each failure and turns it into the
    // message.
    const auto fail = [&error](int code) {
        error = std::string("File write error\r\n") + std::strerror(code);
        return -1;
    };
    // The custom deleter closes the file on every early return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        return fail(errno);
    }
    // The whole content is built in memory, so one fwrite writes it and a short count means
    // failure.
    std::string bytes = query;
    if (igc_text != nullptr) {
        bytes += "&IGCigcIGC=";
        bytes += *igc_text;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return fail(errno);
    }
    // The pointer is released first so the deleter does not close the file twice. The fclose
    // result is checked because buffered data is flushed there and can fail.
    if (std::fclose(file.release()) != 0) {
        return fail(errno);
    }
    return 0;
}

}  // namespace zk
