/*
 * Translates between the stored filter settings and the texts and check marks that the menus and
 * dialogs show. Numeric fields go through read_whole_number, whose result tells blank (1), bad
 * (-1) and good (0) input apart. The vario and gap-time setters treat blank input differently.
 * Toggles flip a setting between 0 and 1.
 */
#include "analysis/filters/filter_settings.h"

#include <cstdint>

#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

// A whole number of at most int32 range between optional blanks; -1 for
// anything else, 1 for an empty (or blank) text, 0 with value on success.
int read_whole_number(std::string_view text, int32_t& value) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return 1;
    }
    const std::size_t last = text.find_last_not_of(" \t");
    // Only the blanks at the ends are trimmed, so "1 2" reaches the digit check and fails.
    const std::string_view digits = text.substr(first, last - first + 1);
    int64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        v = v * 10 + (c - '0');
        // Checked after every digit, so v stays far inside int64; for example "2147483648" fails
        // on its last digit.
        if (v > INT32_MAX) {
            return -1;
        }
    }
    value = static_cast<int32_t>(v);
    return 0;
}

void toggle(App& app, std::string_view name) {
    // Any nonzero value becomes 0 and 0 becomes 1.
    app.settings.set_number(name, app.settings.number(name) != 0 ? 0 : 1);
}

}  // namespace

std::string vario_limit_text(const App& app) {
    const int32_t limit = app.settings.number("VarioFilter");
    return limit == 0 ? std::string() : std::to_string(limit);
}

int set_vario_limit_text(App& app, std::string_view text) {
    int32_t limit = 0;
    // A blank field returns 1, not a negative value, so limit stays 0 and the filter is switched
    // off.
    if (read_whole_number(text, limit) < 0) {
        error_box(app, "Bad input", "Set vario filter");
        return -1;
    }
    app.settings.set_number("VarioFilter", limit);
    return 0;
}

std::string track_gap_minutes_text(const App& app) {
    // Whole minutes, truncated; for example 150 s shows "2".
    return std::to_string(app.settings.number("TrackGapTime") / 60);
}

int set_track_gap_minutes_text(App& app, std::string_view text) {
    int32_t minutes = 0;
    // Blank input is rejected here. The bound keeps minutes * 60 within int32, so at most 35791394
    // minutes are accepted.
    if (read_whole_number(text, minutes) != 0 || minutes > INT32_MAX / 60) {
        return -1;
    }
    app.settings.set_number("TrackGapTime", minutes * 60);
    return 0;
}

bool speed_analysis_on(const App& app) { return app.settings.number("LogFilter") != 0; }
bool vario_filter_on(const App& app) { return app.settings.number("VarioFilter") != 0; }
bool timestamp_filter_on(const App& app) { return app.settings.number("TimestampFilter") != 0; }
bool download_filters_on(const App& app) { return app.settings.number("DownloadFilter") != 0; }
void toggle_speed_analysis(App& app) { toggle(app, "LogFilter"); }
void toggle_timestamp_filter(App& app) { toggle(app, "TimestampFilter"); }
void toggle_download_filters(App& app) { toggle(app, "DownloadFilter"); }

}  // namespace zk
