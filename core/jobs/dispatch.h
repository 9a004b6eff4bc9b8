// Starting, aborting and ending device jobs, and what workers use to report.
//
// A worker is a plain function: it connects, does the work, fills the job's
// result facts and returns its result (0 success, negative failure after its
// own report_error). The framework then stores the result in job.result, calls
// job.on_complete on the worker thread (or, without a callback, clears
// transfer_busy), and ends the job. Workers never call on_complete or end_job.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/jobs/device_job.h"

namespace zk {

struct App;

using WorkerFn = int (*)(DeviceJob& job);

// Worker start routines by access function and protocol; empty cells are refused.
struct DispatchTable {
    std::array<std::array<WorkerFn, kProtocolCount>, kAccessCount> cells{};

    void set(int access, int protocol, WorkerFn worker) { cells.at(access).at(protocol) = worker; }
    WorkerFn at(int access, int protocol) const { return cells.at(access).at(protocol); }
};

// Starts the worker of (access, protocol) on its own thread. Returns 0 when the
// worker runs (the job then owns data), or -1 after one error box captioned
// "GPS access" ("Bad access type", "Bad protocol type", "Unsupported access
// function", "Port/USB is being used"); data is then left untouched with the
// caller. A started job sets app.jobs.transfer_busy to 1 before its worker runs,
// so that even a worker that ends at once hands its result over; callers must
// not set the flag themselves after 0 comes back (the job may already be over).
// Uses app.jobs.table (see app/jobs/dispatch_table.h for the program's table).
int dispatch_job(App& app, int access, int protocol, int parameter, CompletionFn on_complete,
                 JobData&& data = {}, int32_t count = -1);

// Asks the running job to stop: status "Aborting transfer", abort flag set, 0.
// Without a job: error box "Port not in use" / "Abort GPS access", -1.
int request_abort(App& app);

// The end of a job: closes the port, drops the data array, and, unless the
// command server owns the job, clears current_job. Run by the framework on the
// worker thread after the worker and the completion callback; the command
// server calls it for the jobs it runs itself.
void end_job(DeviceJob& job);

// Runs a worker on the calling thread the way a dispatched job runs: the
// worker, its result into job.result, the completion callback (or, for a local
// job without one, transfer_busy := 0), then end_job. The command server uses it
// for its own jobs (job.remote set), which bypass the one-job rule.
void run_worker(DeviceJob& job, WorkerFn worker);

// Waits until no job is registered, at most timeout_ms. True when none is left.
bool wait_for_job_end(App& app, int timeout_ms);

// Progress and failures, to the main window or to the command server's client.
void report_status(DeviceJob& job, std::string_view text);  // the "Status" line
void report_detail(DeviceJob& job, std::string_view text);  // the "Product" line
void report_error(DeviceJob& job, std::string_view text, std::string_view caption);
// A progress template with each "%" replaced by the next number, e.g.
// report_status(job, "Block %", {block}).
void report_status(DeviceJob& job, std::string_view templ, std::initializer_list<long long> numbers);

}  // namespace zk
