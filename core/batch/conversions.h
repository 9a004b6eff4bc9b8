// The conversion jobs that the command line parser runs itself (IGC2KML,
// DAT2KML): read a file, write it as KML, and stop the program.
#pragma once

namespace zk {

struct App;
struct BatchRecord;

// Returns 0 when the KML file was written, -1 after an error box.
int run_parser_conversion(App& app, const BatchRecord& record);

}  // namespace zk
