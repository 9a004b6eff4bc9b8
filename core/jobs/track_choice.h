// Choosing flights of an instrument's track list, for every family with one:
// the batch TRACK list, the track list dialog, and the flight list text a batch
// caller or remote client receives.
#pragma once

#include <string>
#include <string_view>

#include "core/jobs/device_job.h"

namespace zk {

// Selects every flight of the batch TRACK list that is 0..99 and listed.
// Returns the number selected.
int select_listed_from_batch(DeviceJob& job);

// Shows "Track List (<port>, <instrument>)" with one row per listed flight and
// selects the flights chosen (OK: the selected rows, "&All": every row).
// Returns false when the dialog was cancelled or nothing was chosen.
bool select_listed_with_dialog(DeviceJob& job, std::string_view instrument_name);

// The batch list, or (without a remote client) the dialog; false ends the job
// without a message.
bool choose_listed_flights(DeviceJob& job, std::string_view instrument_name);

// "Flightlist:\n" and one line per listed flight.
std::string listed_flights_text(const DeviceJob& job);

// Hands the flight list to the remote client, the batch caller or the dialog.
void present_flight_list(DeviceJob& job, std::string_view instrument_name);

}  // namespace zk
