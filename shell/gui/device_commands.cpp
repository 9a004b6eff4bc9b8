/*
 * Starts device jobs from menu commands, each as a command_guard check, then building the job
 * input, then dispatch_job with the completion that matches the access. Any refusal along the way
 * returns -1 before a job is dispatched, and otherwise the dispatch_job result is returned.
 */
#include "shell/gui/device_commands.h"

#include "competition/upload_pilot.h"

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "app/jobs/completion.h"
#include "core/jobs/dispatch.h"
#include "core/model/track_install.h"
#include "core/model/waypoint_edit.h"

namespace zk::gui {

int start_track_read(App& app, int protocol, int parameter) {
    if (command_guard(app, "Read track log") != 0) {
        return -1;
    }
    // The question is asked only when a track is loaded and has never been saved; any answer but
    // OK leaves the current track untouched.
    if (!app.track.empty() && app.track.saved == 0 &&
        confirm_box(app, "Continue without saving current track log ?", "Unsaved track log") != kBoxOk) {
        return -1;
    }
    // The track is cleared and the view refreshed before the dispatch, so it stays cleared even if
    // dispatch_job does not start the job.
    track_clear(app.track);
    app.ui->refresh_view(kViewTrackLog);
    return dispatch_job(app, kAccessReadTrackLog, protocol, parameter, &complete_track_download);
}

int start_waypoint_read(App& app, int protocol, int parameter) {
    if (command_guard(app, "Read waypoints") != 0) {
        return -1;
    }
    return dispatch_job(app, kAccessReadWaypoints, protocol, parameter, &complete_waypoint_download);
}

int start_waypoint_send(App& app, int protocol, int parameter, int name_mode) {
    if (command_guard(app, "Upload waypoints", kViewWaypoints) != 0) {
        return -1;
    }
    std::vector<Waypoint> waypoints;
    // The pilot-selection callback is passed only for this path; a result of zero or less means
    // nothing is to be sent.
    if (prepare_waypoint_upload(app, name_mode, waypoints, &select_pilot_for_upload) <= 0) {
        return -1;
    }
    JobData data;
    data.waypoints = std::move(waypoints);
    return dispatch_job(app, kAccessSendWaypoints, protocol, parameter, &complete_waypoint_upload, std::move(data));
}

int start_waypoints_as_track_log(App& app, int protocol) {
    constexpr std::string_view kCaption = "Upload wpts. as a track log";
    if (command_guard(app, kCaption, kViewWaypoints) != 0) {
        return -1;
    }
    // The selection is checked here with its own message before prepare_waypoint_upload runs; the
    // names are then kept plain.
    if (app.selected_rows.empty()) {
        error_box(app, "No waypoints selected", kCaption);
        return -1;
    }
    std::vector<Waypoint> waypoints;
    if (prepare_waypoint_upload(app, kNamePlain, waypoints) <= 0) {
        return -1;
    }
    JobData data;
    data.waypoints = std::move(waypoints);
    return dispatch_job(app, kAccessUploadTrackLog, protocol, 0, &complete_menu_upload, std::move(data));
}

}  // namespace zk::gui
