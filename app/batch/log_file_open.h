// The LOGFILE job (or a bare file name): reads a track log file and installs it.
#pragma once

#include <string_view>

namespace zk {

struct App;

// The reader for the extension after the last "." of the name, compared
// exactly with the lower-case extensions; refuses a missing or unknown
// extension (caption "Parsing command line"). Returns the number of positions
// installed, 0 when none, -1 after an error box.
int open_batch_log_file(App& app, std::string_view file_name);

}  // namespace zk
