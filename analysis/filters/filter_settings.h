// The filter settings as their menu items and dialogs show and take them.
#pragma once

#include <string>
#include <string_view>

namespace zk {

struct App;

// "Set vario filter" dialog.
inline constexpr std::string_view kVarioFilterText =
    "If non-zero Zentrak will check the  ascend/descend rate between consecutive points. "
    "If greater than the set value the point(s) are removed.";
inline constexpr std::string_view kVarioFilterUnit = "m/s (clear or set 0 to disable feature)";

// The limit as the field shows it ("" while 0).
std::string vario_limit_text(const App& app);
// An empty field sets 0; a whole number sets the limit; anything else shows
// "Bad input" (caption "Set vario filter") and returns -1 with the setting unchanged.
int set_vario_limit_text(App& app, std::string_view text);

// "Set Track Gap Time" dialog: whole minutes, stored as seconds.
std::string track_gap_minutes_text(const App& app);
// Returns -1 without a message for anything but a whole number (the dialog stays open).
int set_track_gap_minutes_text(App& app, std::string_view text);

// Menu check marks and toggles.
bool speed_analysis_on(const App& app);      // "Track log filter (&speed analysis)"
bool vario_filter_on(const App& app);        // "Set vario filter (&height analysis)"
bool timestamp_filter_on(const App& app);    // "Timestamp filter (&time analysis)"
bool download_filters_on(const App& app);    // "Use filter(s) during download"
void toggle_speed_analysis(App& app);
void toggle_timestamp_filter(App& app);
void toggle_download_filters(App& app);

}  // namespace zk
