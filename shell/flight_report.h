// "zentrak --stats FILE.igc": the flight statistics of an IGC file on standard
// output, the same figures the statistics dialog shows.
#pragma once

namespace zk {

// Returns the process exit code: 0, or 1 when the file cannot be read.
int print_flight_report(const char* igc_file);

}  // namespace zk
