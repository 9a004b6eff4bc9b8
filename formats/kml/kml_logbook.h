// Saving a flight into a logbook file from the "Flight statistics" dialog:
// a new file, or a new folder appended to an existing logbook.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/common/atomic_file.h"
#include "formats/kml/kml_folder.h"

namespace zk {

struct App;
struct FlightStats;

// The logbook text with folder appended after the folders of existing
// (extent from logbook_scan).
std::string logbook_with_folder(std::string_view existing, std::size_t start, std::size_t end,
                                std::string_view folder);

// Builds the folder, asks for the file name ("Save track for Logvane"), and
// writes a new file, overwrites or appends as the user answers "File already
// exists". The old file is replaced only by a completely written new one.
// Returns 0, or -1 (cancelled or failed, after its message).
int save_logbook_kml(App& app, KmlFolderInput& input, std::string_view description,
                     std::optional<std::string_view> instrument, const FileOps& ops = system_file_ops());

// "&Save" of the "Flight statistics" dialog: the analysed positions of stats
// with the current track's facts and instrument and the typed description
// (UTF-8). On success the track counts as saved. Returns 0 or -1.
int save_statistics_kml(App& app, FlightStats& stats, std::string_view description,
                        const FileOps& ops = system_file_ops());

}  // namespace zk
