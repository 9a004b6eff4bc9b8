#include "core/jobs/completion.h"

#include "analysis/filters/download_filters.h"
#include "core/app/app.h"
#include "core/jobs/device_job.h"
#include "core/jobs/track_install_adapter.h"

namespace zk {

namespace {

inline constexpr int kCodeBatchStep = 1;
inline constexpr int kCodeCompetition = 2;

// Only a job whose command is still waiting may hand over its result; an abort
// clears the flag first, so a late result is dropped.
bool still_wanted(const App& app) { return app.jobs.transfer_busy.load() == 1; }

void post_completion(App& app, int code, bool success) {
    const int ok = success ? 1 : 0;
    app.ui->post([&app, code, ok] {
        if (app.completion_handler) app.completion_handler(code, ok);
    });
}

// TODO(competition): true in competition mode once the competition state exists in App.
bool competition_mode(const App&) { return false; }

}  // namespace

void complete_track_download(DeviceJob& job) {
    App& app = *job.app;
    bool installed = false;
    if (job.result >= 0 && still_wanted(app)) {
        apply_download_filters(app, job.data.points);
        install_job_track(app, job);
        installed = true;
    }
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    if (app.batch) {
        post_completion(app, kCodeBatchStep, installed);
    } else if (competition_mode(app)) {
        post_completion(app, kCodeCompetition, installed);
    }
}

void complete_waypoint_download(DeviceJob& job) {
    App& app = *job.app;
    bool installed = false;
    if (job.result == 0 && still_wanted(app)) {
        install_job_waypoints(app, job);
        installed = true;
    }
    if (job.result != 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    if (app.batch) post_completion(app, kCodeBatchStep, installed);
}

void complete_flight_list(DeviceJob& job) {
    App& app = *job.app;
    const bool accepted = job.result >= 0 && still_wanted(app);
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    if (app.batch) post_completion(app, kCodeBatchStep, accepted);
}

void complete_waypoint_upload(DeviceJob& job) {
    App& app = *job.app;
    // TODO(competition): the after-upload step of competition mode runs here on acceptance.
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
}

void complete_ctr_download(DeviceJob& job) {
    App& app = *job.app;
    // TODO(airspace): on result 0 while still wanted, the CTR list in job.data.other
    // replaces the application's CTR list and the CTR view is refreshed.
    app.jobs.transfer_busy = 0;
}

void complete_menu_upload(DeviceJob& job) { job.app->jobs.transfer_busy = 0; }

void complete_batch_upload(DeviceJob& job) {
    App& app = *job.app;
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    post_completion(app, kCodeBatchStep, job.result >= 0);
}

}  // namespace zk
