// The file choice shared by the two interactive IGC saves.
#pragma once

#include <optional>
#include <string>

namespace zk {

struct App;

struct IgcSaveTarget {
    std::string path;
    bool replace = false;  // the user agreed to overwrite an existing file
};

// Runs the save dialog ("Save track log", starting in the IGC folder) with the
// proposed name, appends ".igc" to a name without extension, and asks before
// overwriting. Nothing when cancelled or refused (after its own message).
std::optional<IgcSaveTarget> igc_choose_save_target(App& app, const std::string& proposal);

// Writes bytes to the target atomically; reports failures ("Error opening file",
// "File write error") and returns 0 or -1.
int igc_write_target(App& app, const IgcSaveTarget& target, std::string_view bytes);

// The folder part of a path ("" for a bare name).
std::string igc_folder_of(const std::string& path);

// A typed flight number: blanks around decimal digits. -1 when not a number.
int igc_flight_number(const std::string& text);

}  // namespace zk
