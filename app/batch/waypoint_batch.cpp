/*
 * Handles the file side of command-line waypoint jobs. batch_upload_waypoints reads the named file
 * into out, adjusts comments for instruments that display them, appends the ID waypoints and
 * publishes the list. save_batch_waypoints formats the held list and writes it through
 * write_batch_file, following the batch's OVERWRITE and window rules. The job kind in the batch
 * record selects both the comment rewrite and the save format.
 */
#include "app/batch/waypoint_batch.h"

#include <string>

#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "app/batch/job_targets.h"
#include "app/batch/track_save.h"
#include "core/jobs/device_job.h"
#include "core/model/ids.h"
#include "formats/waypoints/waypoint_commands.h"
#include "formats/waypoints/waypoint_writers.h"

namespace zk {

namespace {

// Instruments whose upload shows the comment as the waypoint's name.
bool shows_comments(int protocol) {
    // Only these four protocols get their comments rewritten before upload.
    return protocol == kProtocolFlytec || protocol == kProtocolFlymaster || protocol == kProtocolIqBasic ||
           protocol == kProtocolLeonardoPro;
}

}  // namespace

int batch_upload_waypoints(App& app, std::vector<Waypoint>& out) {
    const BatchRecord& record = *app.batch;
    // A run without a window cannot answer "Modify waypoint ID": identifiers are
    // changed as "Yes to All" would, and the caller is told how many.
    int ids_changed = 0;
    // ids_changed counts identifiers rewritten while reading; a negative result means the reader
    // has already reported the failure.
    const int read = read_waypoint_file(app, record.file_name, out, &ids_changed);
    if (read < 0) return -1;
    if (ids_changed > 0) {
        notice_box(app, std::to_string(ids_changed) + " waypoint ID(s) changed to upper-case letters, digits and '-'",
                   "Reading waypoint file");
    }
    JobTarget target;
    std::string_view refusal;
    // Comments are rewritten only when the batch resolves to a target whose protocol shows them.
    // WR_WPT fills only empty comments with the ID, while any other job prefixes the ID, so ID
    // "A01" with comment "Hill" becomes "A01 Hill".
    if (batch_job_target(record, target, refusal) == 0 && shows_comments(target.protocol)) {
        for (Waypoint& w : out) {
            const std::string id(w.id_text());
            if (record.job == kJobWriteWaypoints) {
                if (w.comment_text().empty()) w.set_comment(id);
            } else {
                w.set_comment(id + " " + std::string(w.comment_text()));
            }
        }
    }
    // The ID waypoints are appended after the rewrite, so their comments are left as made, and
    // they carry the current time.
    const uint32_t now = timestamp_from_date(system_time_now());
    if (record.comp_id >= 0) out.push_back(make_id_waypoint("COMPID", record.comp_id, now));
    if (record.civl_id >= 0) out.push_back(make_id_waypoint("CIVLID", record.civl_id, now));
    // With nothing read and no IDs given, 0 ends the job before any status or detail is set.
    if (out.empty()) return 0;
    // The list replaces the held one and is shown only when the program stays open after the job.
    if (!record.exit_when_done) {
        app.waypoints.items = out;
        app.ui->refresh_view(kViewWaypoints);
    }
    app.ui->set_status(std::to_string(out.size()) + " waypoints read");
    app.ui->set_detail(record.file_name);
    return static_cast<int>(out.size());
}

int save_batch_waypoints(App& app) {
    if (app.waypoints.empty()) {
        error_box(app, "No waypoints", "Download waypoints");
        return -1;
    }
    // RD_GEO_WPT selects format 2; every other job uses format 1.
    const int type = app.batch->job == kJobReadGeoWaypoints ? 2 : 1;
    if (const auto refusal = unwritable_waypoints_message(type, app.waypoints.items)) {
        error_box(app, *refusal, "Download waypoints");
        return -1;
    }
    const std::string bytes = format_waypoint_file(type, app.waypoints.items, system_time_now());
    const int written = write_batch_file(app, app.batch->file_name, bytes);
    // Both a kept existing file and a failed write become -1.
    if (written != kTrackSaved) return -1;
    app.ui->set_status(std::to_string(app.waypoints.count()) + " waypoints written");
    app.ui->set_detail(app.batch->file_name);
    return 0;
}

}  // namespace zk
