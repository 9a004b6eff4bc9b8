// Positions of the shared real flights, read from their B records only.
#pragma once

#include <string>
#include <vector>

#include "core/model/track_point.h"

namespace zk::testing {

// The .igc files of the shared flight folder, sorted by name.
std::vector<std::string> shared_flight_files();
// B records as positions: times run on across midnight, GPS altitude in dm.
std::vector<TrackPoint> read_b_records(const std::string& path);

}  // namespace zk::testing
