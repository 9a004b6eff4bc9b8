// The competition save: the track cut to the competition window, cleaned by
// the filters and written as a KML logbook file (and optionally IGC) named
// after the pilot, the save time and both IDs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/system_time.h"
#include "core/model/track_point.h"
#include "core/settings/competition_flags.h"

namespace zk {

struct App;

inline constexpr std::string_view kCompetitionSaveCaption = "Save log for competition";

// ", Competition mode", ", Comp. mode" (special) or "" outside competition mode.
std::string competition_title_suffix(const Settings& settings);

// What survives the time checks: positions with a bad timestamp (0,
// 2147483647, 4294967295) and, with a window, positions outside [start, stop]
// are dropped. A limit of 0 is no limit; a window whose start is not before
// its stop removes nothing.
struct TimeCut {
    std::vector<TrackPoint> points;
    bool bad_removed = false;
    bool window_removed = false;
};
TimeCut cut_to_competition_window(std::span<const TrackPoint> points, uint32_t start, uint32_t stop);

// "<folder>/<name>.<yyyymmdd-hhmmss>.<civl>.<comp>" with "[pilot name]",
// "[CIVLID]" and "[COMPID]" for what is unknown. A '/' in the name is written
// as '_' so that the name stays one file name.
std::string competition_base_path(const std::string& folder, const std::string& pilot_name, int32_t civl_id,
                                  int32_t comp_id, const SystemTime& now);

// Writes the files for app.track (all positions, or the rows selected in the
// list). Returns 0 when saved (or already there in a batch run), -1 after a message.
int save_competition_log(App& app, bool all_positions);

}  // namespace zk
