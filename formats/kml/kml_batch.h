// The logbook KML jobs of the command line: the IGC-to-KML conversion that
// the parser runs, the signature check, the save of a downloaded track, and
// the KML reader of the track-file contract.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/model/track_point.h"

namespace zk {

struct App;
struct BatchRecord;

// IGC2KML: reads record.file_name + ".igc" and writes record.file_name +
// ".kml" (replaced only with OVERWRITE). Returns 0, or -1 after a message.
int run_igc_to_kml_job(App& app, const BatchRecord& record);

// CHKKML: reads the file and checks its track's hash. A verified signature
// sets last_transfer_failed (exit code 1), anything else clears it; without
// positions the status says "No positions found". Returns the signature
// status (2 verified, 0 not), or -1 when no track was read.
int check_kml_job(App& app, const std::string& path);

// KML_LOG: the logbook text of the saved positions with the current track's
// facts (trusted download signs it) and instrument. 0 or -1 after a message.
int kml_batch_text(App& app, std::span<const TrackPoint> points, std::string& bytes);

// Open log for a .kml file: reads text (with "Select track" when the file has
// several) and installs it through the track installer. Returns the number
// of positions now in the track, 0 when nothing was installed.
int kml_open_track(App& app, std::string_view text, std::string_view file_name);

}  // namespace zk
