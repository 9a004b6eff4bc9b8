// The IGC save of a command-line download job (IGC_LOG).
#pragma once

#include <span>
#include <string>

#include "core/model/track_point.h"

namespace zk {

struct App;

struct IgcBatchSave {
    // The IGC_LOG value: a file name (every "$date" is replaced by the flight's
    // date) or a folder, recognised by a trailing '/' or '\'.
    std::string target;
    // Write the instrument's own IGC text (the raw IGC buffer) unchanged
    // instead of generating a file from the positions (IQCOMPEO, DSX, IQBASIC).
    bool raw = false;
    std::string pilot;      // PILOT (UTF-8), for generated files
    std::string glider_id;  // GLIDER_ID, for generated files
    bool overwrite = false; // OVERWRITE
    bool hidden = false;    // WIN=0: an existing file named by target is left alone silently
};

// Results of igc_batch_save.
inline constexpr int kIgcBatchSaved = 0;         // file written, status and file line set
inline constexpr int kIgcBatchNotSaved = 1;      // existing file kept (hidden mode or the user said Cancel)
inline constexpr int kIgcBatchFailed = -1;       // failure, reported in a box (caption "Save IGC log")
// The file could not be created ("File open error", "No free flight number
// available"): the caller must make the window visible (window mode 5), drop
// the exit-after flag and refresh the track view.
inline constexpr int kIgcBatchOpenFailed = -2;

// Saves the downloaded track as IGC for the batch job. points is the copy of
// the track after the gap split (ignored when request.raw is set); app.track
// supplies the instrument description, download time, trust fact and raw IGC
// buffer. In a folder, names get the flight numbers 01..35; without overwrite
// the first free one is taken. The file is written atomically.
int igc_batch_save(App& app, const IgcBatchSave& request, std::span<const TrackPoint> points);

}  // namespace zk
