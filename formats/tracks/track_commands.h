// The menu commands that choose a track log format by file type, the CSV
// settings dialog, and the reader lookup by file type.
#pragma once

#include <string>
#include <string_view>

#include <string_view>

namespace zk {

struct App;
struct TrackRead;

// "&Open log\tCtrl+O". Returns the number of positions installed, 0 otherwise.
// The dialog opens on "All track files"; the file itself chooses the reader.
int open_track_file(App& app);

// The reader (by its extension, ".igc") for a track file: the file's own
// extension in any case, else its content, else the dialog's type (1-based,
// 0 none); "" when nothing fits.
std::string_view track_file_kind(const std::string& path, std::string_view text, int chosen_type);

// "Save log &As...". Returns the number of positions written, 0 otherwise.
int save_track_file(App& app);

// "Set .csv parameters": the dialog "Set additional csv parameters". Returns
// true when the settings were changed.
bool set_csv_parameters(App& app);

// Reads the file text of one track type by its lower-case extension (".plt",
// ".gpx", ...). Returns the positions (0 after the reader's message), or -1
// when this build has no reader for the extension (nothing shown). For ".igc"
// out.pressure is set and raw_igc holds the file's text.
int read_track_by_extension(App& app, std::string_view extension, std::string_view text, TrackRead& out);

}  // namespace zk
