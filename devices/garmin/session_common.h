// Pieces the serial and the USB conversations share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/jobs/device_job.h"
#include "core/model/ids.h"

namespace zk::garmin {

// Milliseconds since construction.
class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    int64_t elapsed_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// "%.%" with seconds and three-digit milliseconds, e.g. "12.045".
std::string seconds_text(int64_t ms);

// Whether the receiver is switched off after a transfer: the batch PWROFF
// setting; interactive runs keep no power-off choice yet.
bool power_off_wanted(const DeviceJob& job);

// The connection rounds: the batch TIMEOUT when above 0, else 30.
int connection_rounds(const DeviceJob& job);

// Records what an identification-mode waypoint download found.
void finish_identification(DeviceJob& job, const PilotIds& ids);

// The system time now in the time base, for waypoints without a time field.
uint32_t now_timestamp();

}  // namespace zk::garmin
