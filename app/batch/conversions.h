// The conversion jobs that the command line parser runs itself (IGC2KML,
// DAT2KML): read a file, write it as KML, and stop the program.
#pragma once

namespace zk {

struct App;
struct BatchRecord;

// The value of the keyword is a base name: IGC2KML=flight reads flight.igc and
// writes flight.kml (an existing one only with OVERWRITE).
// Returns 0 when the KML file was written, kConversionInputUnreadable when the
// input could not be read, -1 after another error box.
inline constexpr int kConversionInputUnreadable = -2;
int run_parser_conversion(App& app, const BatchRecord& record);

}  // namespace zk
