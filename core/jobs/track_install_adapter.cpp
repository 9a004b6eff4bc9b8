/*
 * Moves the results of a finished download job into the application's track log or waypoint list,
 * taking the data out of the job and copying the instrument's identity. It then posts a redraw of
 * the matching view, except in a batch run that exits when done.
 */
#include "core/jobs/track_install_adapter.h"

#include <utility>

#include "core/app/app.h"
#include "core/jobs/device_job.h"
#include "core/model/system_time.h"

namespace zk {

namespace {

void copy_identity(TrackLog& track, const InstrumentIdentity& identity) {
    // Only non-empty identity texts overwrite, so a job that reported no owner tag keeps the tag
    // already in the track.
    if (!identity.instrument_name.empty()) track.instrument_name = identity.instrument_name;
    if (!identity.instrument_description.empty()) track.instrument_description = identity.instrument_description;
    if (!identity.owner_tag.empty()) track.owner_tag = identity.owner_tag;
}

bool refresh_wanted(const App& app) { return !(app.batch && app.batch->exit_when_done); }

}  // namespace

void install_job_track(App& app, DeviceJob& job) {
    TrackLog& track = app.track;
    const SourceKind kind = job.result_source_kind;
    // These drivers have just placed the instrument's own IGC text in the track.
    if (kind != SourceKind::Flytec && kind != SourceKind::Dsx && kind != SourceKind::IqBasic) {
        track.raw_igc.clear();
    }
    // Only Aircotec downloads keep the raw dump; every other kind clears it.
    if (kind != SourceKind::Aircotec) {
        track.raw_dump.clear();
    }
    track.points = std::exchange(job.data.points, {});
    // The exchange left the job's points empty, so its count is reset to match.
    job.count = 0;
    track.source_kind = kind;
    track.trusted_download = job.result_trusted_download;
    track.utc_times = job.result_utc_times;
    track.has_pressure_altitude = job.result_has_pressure_altitude;
    track.protocol = job.protocol;
    copy_identity(track, job.result_identity);
    track.download_time = system_time_now();
    track.saved = 0;
    if (refresh_wanted(app)) {
        app.ui->post([&app] { app.ui->refresh_view(kViewTrackLog); });
    }
}

void install_job_waypoints(App& app, DeviceJob& job) {
    app.waypoints.items = std::exchange(job.data.waypoints, {});
    job.count = 0;
    // The identity goes into the track log, not the waypoint list.
    copy_identity(app.track, job.result_identity);
    if (refresh_wanted(app)) {
        app.ui->post([&app] { app.ui->refresh_view(kViewWaypoints); });
    }
}

}  // namespace zk
