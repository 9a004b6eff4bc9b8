// The statistics and optimised courses that every logbook folder prints.
#pragma once

#include <span>
#include <string_view>

#include "analysis/stats/flight_stats.h"
#include "formats/kml/kml_folder.h"

namespace zk {

struct App;

// The loop-course gap of the settings ("LoopFlightGap", metres).
uint32_t kml_gap_setting(const App& app);

// Statistics and distances of points without a status window, for the
// writers that run without the dialog; stats.positions becomes a copy of
// points. Returns 0, or -1 after the memory message (by default "Memory
// allocation error" with caption "Analysing track").
int analyse_track_for_kml(App& app, std::span<const TrackPoint> points, FlightStats& stats,
                          std::string_view memory_message = "Memory allocation error",
                          std::string_view memory_caption = "Analysing track");

// The folder input over stats (its positions, figures and download time);
// the other facts are left at their defaults for the caller to set.
KmlFolderInput kml_input_from_stats(FlightStats& stats, uint32_t gap_m);

}  // namespace zk
