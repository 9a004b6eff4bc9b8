// Application-wide state of the device-job framework.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zk {

struct DeviceJob;
struct DispatchTable;

struct JobState {
    JobState() = default;
    JobState(const JobState&) = delete;
    JobState& operator=(const JobState&) = delete;
    ~JobState() { stop_and_join(); }

    // Asks a job that is still running to stop (its late result is dropped) and
    // waits for its thread.
    void stop_and_join() {
        {
            const std::lock_guard lock(job_lock);
            if (current_job != nullptr && abort_hook != nullptr) {
                transfer_busy = 0;
                abort_hook(*current_job);
            }
        }
        if (worker.joinable()) {
            worker.join();
        }
    }

    std::mutex job_lock;               // guards current_job
    DeviceJob* current_job = nullptr;  // the single active job, or null
    std::condition_variable job_ended;  // signalled under job_lock when current_job goes null
    std::atomic<int> transfer_busy{0};
    std::atomic<int> last_transfer_failed{0};
    // Set while a pilot-data job (LogIt erase, owner name or instrument data,
    // DSX or Flymaster pilot data) talks to an instrument; the others answer
    // "Busy GPS driver".
    std::atomic<int> pilot_data_busy{0};

    // The dispatch table in use, set by whoever assembles the program (the
    // application floor) or by a test; null means no instrument is known.
    const DispatchTable* table = nullptr;

    std::thread worker;  // the thread of the last job started (joined before the next)
    void (*abort_hook)(DeviceJob&) = nullptr;  // set by the dispatcher: raises a job's abort flag
};

// The last member of the application object: being destroyed first, it stops
// a running job while everything the worker may touch still exists.
struct JobStopper {
    JobState& jobs;
    ~JobStopper() { jobs.stop_and_join(); }
};

}  // namespace zk
