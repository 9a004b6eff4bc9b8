// Saving the track of a batch download to the file the command line named.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

// A save failed and the user has to act: the batch no longer ends the program
// and the window is shown normally.
void keep_batch_window_open(App& app);

// Every "$date" in name replaced by the date of time as "%d%02d%02d", the
// result kept within 260 characters.
std::string replace_date_token(std::string_view name, uint32_t time);

// Produces the bytes of one file format from the saved positions; returns 0,
// or -1 after its own box.
using TrackFormatter = std::function<int(App&, std::span<const TrackPoint>, std::string& bytes)>;

// Results of save_batch_track.
inline constexpr int kTrackSaved = 0;
inline constexpr int kTrackNotSaved = 1;  // nothing to save, split cancelled, or an existing file kept
inline constexpr int kTrackSaveFailed = -1;

// The save of a downloaded track (logbook KML, OziExplorer, MapSource): checks
// for positions, splits the copy by gaps, names the file, creates it as the
// OVERWRITE and window rules say and writes it with format. A creation failure
// makes the window visible again and keeps the program open.
int save_batch_track(App& app, const TrackFormatter& format);

// Writes bytes to path atomically (an existing file is replaced only by the
// complete new one) when overwrite is set or the file is new. Without overwrite
// an existing file is kept silently in hidden mode and otherwise only
// overwritten when the user confirms. Returns one of the results above.
int write_batch_file(App& app, const std::string& path, std::string_view bytes);

}  // namespace zk
