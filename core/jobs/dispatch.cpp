/*
 * Runs one local device job at a time: dispatch_job checks the request, registers a new job as
 * current_job under job_lock and hands it to a worker thread, which runs the worker, the
 * completion callback and end_job. end_job clears the registration and wakes wait_for_job_end.
 * Command-server jobs run through run_worker and end their job at the remote sink, and report_*
 * route their messages there.
 */
#include "core/jobs/dispatch.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/geodesy/nmea.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

namespace {

constexpr std::string_view kDispatchCaption = "GPS access";

// Without a table every cell reads as null, so each request ends in "Unsupported access function".
const DispatchTable& table_of(const App& app) {
    static const DispatchTable empty;
    return app.jobs.table != nullptr ? *app.jobs.table : empty;
}

// The worker thread owns its job block until the thread ends.
void run_job(std::unique_ptr<DeviceJob> job, WorkerFn worker) { run_worker(*job, worker); }

// The flag is written before wake(), whose lock makes a worker inside sleep_ms see it and return
// early.
void raise_abort(DeviceJob& job) {
    job.abort_requested = 1;
    job.wake();
}

}  // namespace

int dispatch_job(App& app, int access, int protocol, int parameter, CompletionFn on_complete,
                 JobData&& data, int32_t count) {
    app.jobs.last_transfer_failed = 0;
    if (access < 0 || access >= kAccessCount) {
        error_box(app, "Bad access type", kDispatchCaption);
        return -1;
    }
    if (protocol < 0 || protocol >= kProtocolCount) {
        error_box(app, "Bad protocol type", kDispatchCaption);
        return -1;
    }
    const WorkerFn worker = table_of(app).at(access, protocol);
    if (worker == nullptr) {
        error_box(app, "Unsupported access function", kDispatchCaption);
        return -1;
    }

    // Held until return, so a worker that ends at once blocks in end_job until registration is
    // complete; error boxes are shown only after unlocking.
    std::unique_lock lock(app.jobs.job_lock);
    if (app.jobs.current_job != nullptr) {
        lock.unlock();
        error_box(app, "Port/USB is being used", kDispatchCaption);
        return -1;
    }
    // The previous worker has left its job; let its thread finish before reuse.
    if (app.jobs.worker.joinable()) {
        // current_job is null, so the previous worker is past end_job; joining waits for its
        // thread to exit and free its job.
        app.jobs.worker.join();
    }

    auto job = std::make_unique<DeviceJob>();
    app.debug.clear();
    job->app = &app;
    job->access = access;
    job->protocol = protocol;
    job->on_complete = std::move(on_complete);
    if (count < 0) {
        // Example: 12 points give 12; no points and 5 waypoints give 5; both empty give 0.
        count = static_cast<int32_t>(!data.points.empty() ? data.points.size() : data.waypoints.size());
    }
    job->data = std::move(data);
    job->count = count;
    job->detected_comp_id = -1;
    job->detected_civl_id = -1;
    // A Garmin USB job keeps parameter 0 and an empty port name.
    if (protocol != kProtocolGarminUsb) {
        job->parameter = parameter;
        job->port_name = app.settings.text("PortName").substr(0, kPortNameMax);
    }

    // Registered and marked busy before the thread starts, so the worker's end_job finds its own
    // registration and a completion sees still_wanted.
    app.jobs.current_job = job.get();
    app.jobs.abort_hook = &raise_abort;
    app.jobs.transfer_busy = 1;
    try {
        app.jobs.worker = std::thread(run_job, std::move(job), worker);
    } catch (const std::system_error&) {
        app.jobs.current_job = nullptr;
        app.jobs.transfer_busy = 0;
        lock.unlock();
        error_box(app, "Could not create GPS access thread", "API32 call");
        return -1;
    }
    return 0;
}

void run_worker(DeviceJob& job, WorkerFn worker) {
    job.result = worker(job);
    // A local job without a callback clears the busy flag here; a remote job leaves it alone.
    if (job.on_complete) {
        job.on_complete(job);
    } else if (job.remote == nullptr) {
        job.app->jobs.transfer_busy = 0;
    }
    end_job(job);
}

int request_abort(App& app) {
    // Holding the lock keeps current_job alive, since a local job is freed only after end_job
    // clears it under this lock.
    std::unique_lock lock(app.jobs.job_lock);
    DeviceJob* const job = app.jobs.current_job;
    if (job == nullptr) {
        lock.unlock();
        error_box(app, "Port not in use", "Abort GPS access");
        return -1;
    }
    report_status(*job, "Aborting transfer");
    raise_abort(*job);
    return 0;
}

void end_job(DeviceJob& job) {
    job.port.close();
    job.data = JobData{};
    job.count = 0;
    if (job.remote != nullptr) {
        job.remote->job_ended(job);
        return;
    }
    App& app = *job.app;
    const std::lock_guard lock(app.jobs.job_lock);
    if (app.jobs.current_job == &job) {
        app.jobs.current_job = nullptr;
    }
    app.jobs.job_ended.notify_all();
}

bool wait_for_job_end(App& app, int timeout_ms) {
    std::unique_lock lock(app.jobs.job_lock);
    return app.jobs.job_ended.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                       [&app] { return app.jobs.current_job == nullptr; });
}

void report_status(DeviceJob& job, std::string_view text) {
    if (job.remote != nullptr) {
        job.remote->status(text);
    } else {
        job.app->ui->set_status(text);
    }
}

void report_detail(DeviceJob& job, std::string_view text) {
    if (job.remote != nullptr) {
        job.remote->detail(text);
    } else {
        job.app->ui->set_detail(text);
    }
}

void report_error(DeviceJob& job, std::string_view text, std::string_view caption) {
    if (job.remote != nullptr) {
        job.remote->error(text, caption);
    } else {
        error_box(*job.app, text, caption);
    }
}

void report_status(DeviceJob& job, std::string_view templ, std::initializer_list<long long> numbers) {
    std::vector<int64_t> values(numbers.begin(), numbers.end());
    report_status(job, fill_number_args(templ, values));
}

}  // namespace zk
