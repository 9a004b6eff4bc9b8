/*
 * Converts the competition window between the dialog's UTC texts and the time-base values stored
 * in the CompTimeStart and CompTimeStop settings, where 0 means no limit. set_competition_times
 * parses and checks both texts before storing either, so a bad entry leaves both settings as they
 * were. The start and stop lines read the stored values back through the same formatter that the
 * field text uses.
 */
#include "competition/competition_times.h"

#include <cstdio>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/geodesy/time_base.h"

namespace zk {

int parse_competition_time(std::string_view text, uint32_t& time) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) {
        time = 0;
        return 0;
    }
    // sscanf needs a NUL-terminated copy. %n records how much was read, so any trailing text is
    // rejected. The blank in the format matches any run of whitespace, so the two-space text
    // written by competition_time_field reads back.
    const std::string copy(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) !=
            6 ||
        static_cast<std::size_t>(used) != copy.size()) {
        return -1;
    }
    // Days are checked only up to 31 here. Days beyond the month's end are caught by the round
    // trip below.
    if (year < 1990 || year > 2125 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || hour < 0 || minute < 0 || second < 0) {
        return -1;
    }
    SystemTime date{};
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    date.hour = static_cast<uint16_t>(hour);
    date.minute = static_cast<uint16_t>(minute);
    date.second = static_cast<uint16_t>(second);
    const uint32_t stamp = timestamp_from_date(date);
    // A date is rejected unless its day and month come back unchanged after converting to a
    // timestamp and back.
    const SystemTime back = date_from_timestamp(stamp);
    if (back.day != date.day || back.month != date.month) return -1;  // e.g. 31 February
    time = stamp;
    return 0;
}

std::string competition_time_field(uint32_t time) {
    // 0 gives an empty field, which parses back to 0.
    if (time == 0) return {};
    const SystemTime d = date_from_timestamp(time);
    char text[40];
    std::snprintf(text, sizeof text, "%d-%02d-%02d  %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return text;
}

std::string competition_start_line(const App& app) {
    const auto start = static_cast<uint32_t>(app.settings.number("CompTimeStart"));
    return start == 0 ? std::string("No start time") : competition_time_field(start);
}

std::string competition_stop_line(const App& app) {
    const auto stop = static_cast<uint32_t>(app.settings.number("CompTimeStop"));
    return stop == 0 ? std::string("No stop time") : competition_time_field(stop);
}

int set_competition_times(App& app, std::string_view start_text, std::string_view stop_text) {
    constexpr std::string_view kCaption = "Read comp. time";
    uint32_t start = 0;
    uint32_t stop = 0;
    if (parse_competition_time(start_text, start) != 0) {
        error_box(app, "Bad start time", kCaption);
        return -1;
    }
    if (parse_competition_time(stop_text, stop) != 0) {
        error_box(app, "Bad stop time", kCaption);
        return -1;
    }
    // The order check applies only when both limits are set. Equal limits count as stop before
    // start.
    if (start != 0 && stop != 0 && start >= stop) {
        error_box(app, "Stop time before start time", kCaption);
        return -1;
    }
    // Stored as signed 32-bit numbers. The readers cast them back to uint32_t.
    app.settings.set_number("CompTimeStart", static_cast<int32_t>(start));
    app.settings.set_number("CompTimeStop", static_cast<int32_t>(stop));
    return 0;
}

}  // namespace zk
