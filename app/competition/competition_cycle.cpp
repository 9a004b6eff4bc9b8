/*
 * Drives competition mode in an interactive session. restore_competition reloads the stored pilot
 * list. run_competition_cycle chooses a pilot, saves the log with true and, when that choice
 * supplied IDs the instrument lacked, offers to upload them. save_competition_selection does the
 * same pilot choice followed by a save with false.
 */
#include "app/competition/competition_cycle.h"

#include <string>

#include "app/jobs/completion.h"
#include "competition/competition_save.h"
#include "competition/pilot_choice.h"
#include "competition/pilot_list_file.h"
#include "competition/upload_pilot.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/geodesy/time_base.h"
#include "core/jobs/dispatch.h"

namespace zk {

namespace {

// Protocols whose instruments take waypoints.
bool receives_waypoints(int protocol) {
    // Any protocol not listed here is never offered an ID upload.
    switch (protocol) {
    case kProtocolGarminSerial: case kProtocolMlr: case kProtocolTopNavigator: case kProtocolFlytec:
    case kProtocolMagellan: case kProtocolXcTrainer: case kProtocolGarminUsb: case kProtocolFlymaster:
    case kProtocolIqBasic: case kProtocolLeonardoPro:
        return true;
    default:
        return false;
    }
}

// Returns without asking unless the protocol takes waypoints and the dispatch table has a
// send-waypoints worker for it, so the question is never put when no upload could run.
void offer_id_upload(App& app) {
    const TrackLog& track = app.track;
    const int protocol = track.protocol;
    if (!receives_waypoints(protocol) || app.jobs.table == nullptr ||
        app.jobs.table->at(kAccessSendWaypoints, protocol) == nullptr) {
        return;
    }
    const PilotIds ids{track.comp_id, track.civl_id};
    // A missing ID is shown as "-", so COMPID 12 without a CIVLID reads "COMPID 12, CIVLID -".
    const std::string text = "The GPS did not contain any COMPID or CIVLID.\nDo you want to upload the following ID(s) ?\n"
                             "COMPID " + (ids.comp_id >= 0 ? std::to_string(ids.comp_id) : std::string("-")) +
                             ", CIVLID " + (ids.civl_id >= 0 ? std::to_string(ids.civl_id) : std::string("-")) +
                             "\n" + track.pilot_name + "\n" + track.instrument_name;
    if (confirm_box(app, text, "No pilot ID") != kBoxOk) return;
    const SystemTime now = system_time_now();
    JobData data;
    data.waypoints = pilot_id_waypoints(ids, app.settings.number("CompWptNNN") != 0, timestamp_from_date(now));
    // The matching pilot is stored before the job is dispatched, so it is already set when the
    // upload's completion runs.
    app.pilots.upload_pilot = match_pilot(app.pilots, ids.comp_id, ids.civl_id);
    // The upload ends in complete_waypoint_upload, which records the device only when competition
    // mode is still on.
    dispatch_job(app, kAccessSendWaypoints, protocol, 0, &complete_waypoint_upload, std::move(data));
}

}  // namespace

void restore_competition(App& app) {
    // Nothing is loaded outside competition mode or when a list is already held, so a held list is
    // never replaced.
    if (!competition_mode_on(app.settings) || !app.pilots.empty()) return;
    const std::string path = app.settings.text("PilotListName");
    if (path.empty()) return;
    read_pilot_list(app, path, false);
}

int run_competition_cycle(App& app) {
    // The IDs are read before the pilot choice because that choice can fill them; the upload is
    // offered only when they went from none to at least one.
    const bool had_ids = app.track.comp_id >= 0 || app.track.civl_id >= 0;
    if (choose_competition_pilot(app) != 0) return -1;
    if (save_competition_log(app, true) != 0) return -1;
    if (!had_ids && (app.track.comp_id >= 0 || app.track.civl_id >= 0)) offer_id_upload(app);
    return 0;
}

int save_competition_selection(App& app) {
    if (choose_competition_pilot(app) != 0) return -1;
    return save_competition_log(app, false);
}

}  // namespace zk
