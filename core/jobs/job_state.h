// Application-wide state of the device-job framework.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace zk {

struct DeviceJob;

struct JobState {
    std::mutex job_lock;               // guards current_job
    DeviceJob* current_job = nullptr;  // the single active job, or null
    std::atomic<int> transfer_busy{0};
    std::atomic<int> last_transfer_failed{0};
};

}  // namespace zk
