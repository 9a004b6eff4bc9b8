// Reading a pilot list file and saving the list as CSV.
#pragma once

#include <optional>
#include <string>

#include "core/model/pilot.h"

namespace zk {

struct App;

// Reads the pilot list from path, or from a file the user picks when path is
// empty. ask_overwrite: a list already held is replaced only after the user
// agrees (the user started the reading; start-up and batch runs replace it
// without asking). A file with any error leaves the current list as it was.
// On success the file is remembered in the settings. Returns 0 or -1.
int read_pilot_list(App& app, const std::optional<std::string>& path, bool ask_overwrite);

// The CSV text of a list: header "Name,CompId,CivlId,Device1..4", CR LF lines.
std::string pilot_list_csv_text(const PilotList& list);

// "Save pilot list as .csv": asks for a file and writes the list. Returns 0 or -1.
int save_pilot_list_csv(App& app);

}  // namespace zk
