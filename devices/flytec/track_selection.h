// Choosing flights of an instrument's track list: the batch TRACK list or the
// track list dialog; and the flight list text a batch caller receives.
#pragma once

#include <string>
#include <string_view>

#include "core/jobs/device_job.h"

namespace zk::flytec {

// Selects every flight of the batch TRACK list that is 0..99 and listed.
// Returns the number selected.
int select_from_batch_list(DeviceJob& job);

// Shows "Track List (<port>, <instrument>)" with one row per listed flight and
// selects the flights chosen (OK: the selected rows, "&All": every row).
// Returns false when the dialog was cancelled or nothing was chosen.
bool select_with_dialog(DeviceJob& job, std::string_view instrument_name);

// "Flightlist:\n" and one line per listed flight.
std::string flight_list_text(const DeviceJob& job);

}  // namespace zk::flytec
