// The IGC menu commands and the IGC readers used by the other parts of the program.
#pragma once

#include <string_view>
#include <vector>

#include "core/model/track_log.h"

namespace zk {

struct App;

// "Save log in &IGC format": the selected positions as an IGC file with the
// program's security record (caption "Write IGC track log file").
// Returns the number of positions written, 0 when nothing was written.
int write_igc_track(App& app);

// "Save IGC log from &GPS": the raw IGC buffer byte for byte under an IGC name.
// Returns 0 when written, -1 otherwise.
int save_raw_igc(App& app);

// The IGC reader of the track-file contract: parses text; on success returns
// the positions and, in raw, the whole text with the first position's time,
// the manufacturer and the logger identifier (the raw IGC buffer of the new
// track); on failure shows the message (caption "Reading IGC log file") and
// returns 0. The points are installed with the facts: not verified, not UTC,
// pressure altitudes present.
int igc_read_track(App& app, std::string_view text, std::vector<TrackPoint>& points, RawIgcBuffer& raw);

// Reads an IGC file's text for the track log and installs it (with its raw IGC
// buffer) through the track installer. Returns the number of positions now in
// the track, 0 when nothing was installed.
int igc_open_track(App& app, std::string_view text, std::string_view file_name);

// Reads "base.igc" for the command line's IGC-to-KML conversion. Returns the
// number of positions, 0 after a message (caption "Reading IGC log file").
int igc_read_named(App& app, std::string_view base, std::vector<TrackPoint>& points);

}  // namespace zk
