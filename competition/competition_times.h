// The competition window as the "Set Competition Times" dialog shows and
// takes it: UTC date and time texts, an empty field for no limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

struct App;

inline constexpr std::string_view kCompetitionTimesText =
    "Set the UTC date/times. Positions with timestamp outside these limits are removed. "
    "Leave entry/entries blank to skip the test.";
inline constexpr std::string_view kCompetitionTimesFormat = "Format:  YYYY-MM-DD  HH:MM:SS";

// "YYYY-MM-DD  HH:MM:SS" to the time base; empty gives 0. Returns 0, or -1
// when the text is not a valid date and time.
int parse_competition_time(std::string_view text, uint32_t& time);
// "%d-%02d-%02d  %02d:%02d:%02d", or "" for 0.
std::string competition_time_field(uint32_t time);
// The dialog lines: the time, or "No start time" / "No stop time".
std::string competition_start_line(const App& app);
std::string competition_stop_line(const App& app);

// Checks and stores both limits ("Bad start time", "Bad stop time", "Stop
// time before start time", caption "Read comp. time"). Returns 0 or -1.
int set_competition_times(App& app, std::string_view start_text, std::string_view stop_text);

}  // namespace zk
