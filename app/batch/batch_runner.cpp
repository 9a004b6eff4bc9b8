#include "app/batch/batch_runner.h"

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/filters/gap_split.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/app/file_errors.h"
#include "app/batch/command_line.h"
#include "app/batch/ctr_batch.h"
#include "app/batch/job_targets.h"
#include "app/batch/log_file_open.h"
#include "core/relay/relay.h"
#include "app/batch/track_save.h"
#include "app/jobs/completion.h"
#include "core/jobs/dispatch.h"
#include "core/model/track_install.h"
#include "formats/common/atomic_file.h"
#include "formats/igc/igc_batch.h"
#include "formats/kml/kml_file.h"
#include "formats/kml/kml_read.h"
#include "formats/tracks/track_writers.h"
#include "app/batch/waypoint_batch.h"
#include "app/jobs/ctr_upload.h"
#include "app/competition/competition_batch.h"

namespace zk {

namespace {

constexpr std::string_view kDownloadCaption = "Download track log";

bool is_track_job(int job) {
    return job == kJobKmlLog || job == kJobOziLog || job == kJobIgcLog || job == kJobMpsLog ||
           job == kJobCompLog;
}

// Starts the device job; 0 when its worker runs, -1 after the dispatcher's box.
// The dispatcher raises the busy flag itself, before the worker can finish.
int start_device_job(App& app, const JobTarget& target, CompletionFn on_complete, JobData&& data = {}) {
    return dispatch_job(app, target.access, target.protocol, target.parameter, std::move(on_complete), std::move(data)) != 0
               ? -1
               : 0;
}

CompletionFn completion_for(int job) {
    if (is_track_job(job)) {
        return [](DeviceJob& j) { complete_track_download(j); };
    }
    if (job == kJobReadWaypoints || job == kJobReadGeoWaypoints) {
        return [](DeviceJob& j) { complete_waypoint_download(j); };
    }
    if (job == kJobFlightList) {
        return [](DeviceJob& j) { complete_flight_list(j); };
    }
    return [](DeviceJob& j) { complete_batch_upload(j); };
}

// GPS types whose instrument delivers its own IGC text, saved unchanged.
bool saves_raw_igc(int gps) { return gps == kGpsIqCompeo || gps == kGpsDsx || gps == kGpsIqBasic; }

// IGC_LOG: the instrument's own IGC text, or a file generated from the split copy.
// Returns 0 when a file was written, or -1 when nothing was.
int save_igc(App& app) {
    const BatchRecord& record = *app.batch;
    IgcBatchSave request;
    request.target = record.file_name;
    request.raw = saves_raw_igc(record.gps);
    request.pilot = record.pilot;
    request.glider_id = record.glider_id;
    request.overwrite = record.overwrite != 0;
    request.hidden = record.window_mode == kWindowHidden;
    std::vector<TrackPoint> points;
    if (!request.raw) {
        if (app.track.empty()) {
            error_box(app, "No positions", kDownloadCaption);
            return -1;
        }
        points = app.track.points;
        if (split_track_by_gaps(app, points) < 0) {
            error_box(app, "Memory allocation error", kDownloadCaption);
            return -1;
        }
        if (points.empty()) {
            return -1;  // the split dialog was cancelled
        }
    }
    switch (igc_batch_save(app, request, points)) {
    case kIgcBatchSaved:
        return 0;
    case kIgcBatchOpenFailed:
        keep_batch_window_open(app);
        return -1;
    default:
        return -1;
    }
}

int kml_bytes(App& app, std::span<const TrackPoint> points, std::string& bytes) {
    KmlFileFacts facts;
    facts.sign = app.track.trusted_download != 0;
    facts.utc = app.track.utc_times != 0;
    facts.pressure_altitude = app.track.has_pressure_altitude != 0;
    if (!app.track.instrument_description.empty()) {
        facts.instrument = app.track.instrument_description;
    }
    return kml_file_text(app, points, facts, bytes);
}

int plt_bytes(App&, std::span<const TrackPoint> points, std::string& bytes) {
    bytes = format_plt_track(points, system_time_now());
    return 0;
}

int mps_bytes(App&, std::span<const TrackPoint> points, std::string& bytes) {
    bytes = format_mps_file(points, {});
    return 0;
}

// Saves what the transfer brought; -1 when nothing was written (the caller
// must not read a download that left no file as a success).
int save_result(App& app) {
    int saved = kTrackSaved;
    switch (app.batch->job) {
    case kJobIgcLog:
        return save_igc(app);
    case kJobKmlLog:
        saved = save_batch_track(app, kml_bytes);
        break;
    case kJobOziLog:
        saved = save_batch_track(app, plt_bytes);
        break;
    case kJobMpsLog:
        saved = save_batch_track(app, mps_bytes);
        break;
    case kJobReadWaypoints:
    case kJobReadGeoWaypoints:
        return save_batch_waypoints(app);
    default:
        // Jobs whose output format this build lacks are refused by the parser.
        break;
    }
    return saved == kTrackSaved ? 0 : -1;
}

// CHKKML: the exit code tells the caller whether the logbook's hash verified
// (1 = verified, 0 = not verified or no track in it, 2 = the file cannot be opened).
void check_kml_signature(App& app) {
    const BatchRecord& record = *app.batch;
    std::string text;
    if (const int error = read_whole_file(record.file_name, text); error != 0) {
        error_box(app, "Error opening file: " + system_error_text(error), "Check KML signature");
        app.jobs.last_transfer_failed = kExitRefused;
        return;
    }
    KmlTrackRead read;
    if (read_kml_track(app, text, record.window_mode == kWindowHidden, read) <= 0) {
        app.ui->set_status("No positions found");
        app.jobs.last_transfer_failed = 0;
        return;
    }
    app.jobs.last_transfer_failed = read.signature == kKmlSignatureVerified ? 1 : 0;
}

}  // namespace

int batch_start(App& app) {
    if (!app.batch) {
        return 0;
    }
    BatchRecord& record = *app.batch;
    if (!record.port_name.empty()) {
        record.configured_port = app.settings.text("PortName");
        app.settings.set_text("PortName", record.port_name);
    }
    JobTarget target;
    std::string_view refusal;
    if (batch_job_target(record, target, refusal) != 0) {
        error_box(app, refusal, kParseCaption);
        app.jobs.last_transfer_failed = kExitRefused;
        return record.exit_when_done ? -1 : 0;
    }

    int started = 0;  // 1 started, 0 nothing to start, -1 failed
    if (target.access >= 0) {
        if (record.job == kJobCompLog) {
            prepare_competition_batch(app);
        }
        if (is_track_job(record.job)) {
            track_clear(app.track);  // the unsaved-track question is not asked in a batch run
        }
        JobData data;
        int ready = 1;  // the upload jobs first read their file: 0 nothing to send, -1 failed
        if (record.job == kJobWriteWaypoints || record.job == kJobWriteWaypoints2) {
            ready = batch_upload_waypoints(app, data.waypoints);
            if (ready > 0) relay_start_waypoint_clock(app);
        }
        if (record.job == kJobWriteCtr) {
            ready = batch_upload_ctrs(app, data);
            if (ready > 0) prepare_ctr_upload(app, target.protocol, data);
        }
        if (ready > 0) {
            started = start_device_job(app, target, completion_for(record.job), std::move(data)) == 0 ? 1 : -1;
        } else {
            started = ready;
        }
    } else if (record.job == kJobCheckKml) {
        check_kml_signature(app);
        return -1;  // the check ends the program
    } else if (record.job == kJobOpenLog) {
        // The program stays open with the track; a failed read counts as a failure.
        // A file that gave no positions counts as unreadable.
        const bool opened = open_batch_log_file(app, record.file_name) > 0;
        if (!opened) {
            app.jobs.last_transfer_failed = kExitRefused;  // refused name or unreadable file
        }
        if (record.bare_file_name) {
            // No job keyword: what follows is interactive use, whose settings are saved.
            app.batch.reset();
            return 0;
        }
        if (!opened) {
            return record.exit_when_done ? -1 : 0;
        }
    }
    if (started > 0) {
        record.transfer_started = true;
        relay_text(app, "Transfer started");
        return 0;
    }
    if (started < 0) {
        // The job could not start: the caller must not read that as success.
        app.jobs.last_transfer_failed = 1;
    }
    return record.exit_when_done ? -1 : 0;
}

int batch_step_done(App& app, int code, int success) {
    if (code != 1 || !app.batch) {
        return 0;
    }
    if (app.batch->job == kJobCompLog) {
        // The result is relayed first; the competition save follows.
        relay_text(app, success != 0 ? "Transfer completed" : "Transfer completed (error)");
        if (success != 0 && finish_competition_batch(app) != 0) {
            app.jobs.last_transfer_failed = 1;
        }
    } else if (success != 0 && save_result(app) != 0) {
        // A download that could not be saved has failed for the caller.
        app.jobs.last_transfer_failed = 1;
    }
    if (app.batch->job != kJobCompLog) {
        relay_text(app, success != 0 ? "Transfer completed" : "Transfer completed (error)");
    }
    if (app.batch->exit_when_done) {
        return 1;
    }
    // Interactive use goes on: the command line's port was for this job only.
    if (!app.batch->port_name.empty()) {
        app.settings.set_text("PortName", app.batch->configured_port);
    }
    app.batch.reset();
    return 0;
}

}  // namespace zk
