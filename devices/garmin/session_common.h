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

// Whether the receiver is switched off after a track download or a waypoint
// upload: the batch PWROFF setting, else the menu option.
bool power_off_wanted(const DeviceJob& job);
// After a track or CTR upload only the batch setting switches it off.
bool batch_power_off_wanted(const DeviceJob& job);

// The connection rounds of the job's application (30 without one).
int connection_rounds(const DeviceJob& job);


// Records what an identification-mode waypoint download found.
void finish_identification(DeviceJob& job, const PilotIds& ids);

// The system time now in the time base, for waypoints without a time field.
uint32_t now_timestamp();

}  // namespace zk::garmin
