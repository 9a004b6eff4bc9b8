/*
 * Runs on the worker thread at the end of each device job and moves the job's result into App. A
 * callback accepts data only when the job succeeded and still_wanted holds. Failures are recorded
 * in last_transfer_failed, and transfer_busy is cleared. For batch runs, or in competition mode, a
 * completion code is then posted to the main thread. Screen refreshes are posted as well, so UI
 * work stays on the main thread.
 */
#include "app/jobs/completion.h"

#include <any>
#include <utility>
#include <vector>

#include "analysis/filters/download_filters.h"
#include "competition/competition_save.h"
#include "competition/pilot_choice.h"
#include "core/app/app.h"
#include "core/jobs/device_job.h"
#include "core/model/track_install.h"

namespace zk {

namespace {

// Code 1 is a batch step for the handler that run_headless installs; code 2 follows a download in
// competition mode.
inline constexpr int kCodeBatchStep = 1;
inline constexpr int kCodeCompetition = 2;

// Only a job whose command is still waiting may hand over its result; an abort
// clears the flag first, so a late result is dropped.
bool still_wanted(const App& app) { return app.jobs.transfer_busy.load() == 1; }

// The handler is looked up when the posted call runs, so whichever handler is installed at that
// moment receives the code and the 0/1 result.
void post_completion(App& app, int code, bool success) {
    const int ok = success ? 1 : 0;
    app.ui->post([&app, code, ok] {
        if (app.completion_handler) app.completion_handler(code, ok);
    });
}

// The list on screen is rebuilt on the main thread, except when a batch job
// will close the program anyway.
void refresh_later(App& app, int view) {
    if (app.batch && app.batch->exit_when_done) return;
    app.ui->post([&app, view] { app.ui->refresh_view(view); });
}

bool competition_mode(const App& app) { return competition_mode_on(app.settings); }

}  // namespace

void complete_track_download(DeviceJob& job) {
    App& app = *job.app;
    bool installed = false;
    if (job.result >= 0 && still_wanted(app)) {
        // The filters run on the worker thread, on the job's own points, before the track is
        // installed.
        apply_download_filters(app, job.data.points);
        DownloadedTrack download;
        // exchange leaves the job's points empty, so the installed track is the only holder of the
        // positions.
        download.points = std::exchange(job.data.points, {});
        download.source_kind = job.result_source_kind;
        download.trusted_download = job.result_trusted_download;
        download.utc_times = job.result_utc_times;
        download.has_pressure_altitude = job.result_has_pressure_altitude;
        download.protocol = job.protocol;
        download.identity = job.result_identity;
        track_install_downloaded(app, std::move(download));
        // The pilot's IDs are unknown until the instrument's ID waypoints named them.
        app.track.comp_id = job.detected_comp_id < 0 ? -1 : job.detected_comp_id;
        app.track.civl_id = job.detected_civl_id < 0 ? -1 : job.detected_civl_id;
        job.count = 0;
        refresh_later(app, kViewTrackLog);
        installed = true;
    }
    // A failure is recorded even when the result was no longer wanted; a late successful result is
    // simply dropped.
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    // A batch run takes precedence, so code 2 is posted only outside batch runs; installed false
    // tells the handler the download failed or was dropped.
    if (app.batch) {
        post_completion(app, kCodeBatchStep, installed);
    } else if (competition_mode(app)) {
        post_completion(app, kCodeCompetition, installed);
    }
}

void complete_waypoint_download(DeviceJob& job) {
    App& app = *job.app;
    bool installed = false;
    // Waypoints count only on a result of exactly 0, while a track download accepts any result >=
    // 0.
    if (job.result == 0 && still_wanted(app)) {
        waypoints_install_downloaded(app, std::exchange(job.data.waypoints, {}), job.result_identity);
        job.count = 0;
        refresh_later(app, kViewWaypoints);
        installed = true;
    }
    if (job.result != 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    if (app.batch) post_completion(app, kCodeBatchStep, installed);
}

void complete_flight_list(DeviceJob& job) {
    App& app = *job.app;
    // No data is moved here; accepted only tells the batch step whether the job's result still
    // counted.
    const bool accepted = job.result >= 0 && still_wanted(app);
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    if (app.batch) post_completion(app, kCodeBatchStep, accepted);
}

void complete_waypoint_upload(DeviceJob& job) {
    App& app = *job.app;
    // The device is recorded only for a successful, still-wanted upload while competition mode is
    // on.
    if (job.result == 0 && still_wanted(app) && competition_mode(app)) {
        record_upload_device(app.pilots, job.result_identity.owner_tag);
    }
    // Nothing is posted, so no handler step follows this upload.
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
}

void complete_ctr_download(DeviceJob& job) {
    App& app = *job.app;
    bool installed = false;
    if (job.result == 0 && still_wanted(app)) {
        // A pointer any_cast yields null when other holds no vector of Ctr; nothing is then
        // installed and false is posted, even with result 0.
        if (auto* ctrs = std::any_cast<std::vector<Ctr>>(&job.data.other)) {
            app.ctrs.items = std::exchange(*ctrs, {});
            job.count = 0;
            refresh_later(app, kViewCtr);
            installed = true;
        }
    }
    if (job.result != 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    if (app.batch) post_completion(app, kCodeBatchStep, installed);
}

// Only releases the transfer; a failed menu upload does not set last_transfer_failed.
void complete_menu_upload(DeviceJob& job) { job.app->jobs.transfer_busy = 0; }

void complete_batch_upload(DeviceJob& job) {
    App& app = *job.app;
    if (job.result < 0) app.jobs.last_transfer_failed = 1;
    app.jobs.transfer_busy = 0;
    // Every batch upload posts code 1, with success meaning any result >= 0.
    post_completion(app, kCodeBatchStep, job.result >= 0);
}

}  // namespace zk
