#include "core/jobs/device_job.h"

#include <chrono>

namespace zk {

bool DeviceJob::sleep_ms(int ms) {
    std::unique_lock lock(sleep_mutex_);
    const bool woken = sleep_cv_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                          [this] { return aborted(); });
    return !woken;
}

void DeviceJob::wake() {
    {
        // Taking the lock orders the flag write before the sleeper's check.
        const std::lock_guard lock(sleep_mutex_);
    }
    sleep_cv_.notify_all();
}

}  // namespace zk
