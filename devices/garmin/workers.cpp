// The Garmin workers of the dispatch table, serial and USB.
#include <any>
#include <memory>
#include <utility>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "core/settings/competition_flags.h"
#include "devices/garmin/ctr_tracks.h"
#include "devices/garmin/register.h"
#include "devices/garmin/serial_session.h"
#include "devices/garmin/usb_session.h"

namespace zk::garmin {

namespace {

// Moves the points into the job and marks the result as a Garmin download with UTC times and no
// pressure altitude. count is read before the move because points is left empty afterward.
void finish_track(DeviceJob& job, std::vector<TrackPoint>&& points) {
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Garmin;
    job.result_has_pressure_altitude = 0;
    job.result_utc_times = 1;  // Garmin times are UTC
    job.result_trusted_download = 1;
}

// count is taken before the move for the same reason as in finish_track.
void finish_waypoints(DeviceJob& job, std::vector<Waypoint>&& waypoints) {
    job.count = static_cast<int32_t>(waypoints.size());
    job.data.waypoints = std::move(waypoints);
}

// Each CTR whose approximation gave points, uploaded as a track log named
// after it. The result is that of the last upload.
template <typename Session>
int upload_ctrs(DeviceJob& job, Session& session) {
    // Upload data is used only when job.data.other holds CtrTracks; any other content, or none,
    // returns 0 with nothing sent.
    const auto* tracks = std::any_cast<CtrTracks>(&job.data.other);
    if (tracks == nullptr) return 0;
    int result = 0;
    int first_failed = 0;
    for (const CtrTrack& ctr : *tracks) {
        // CTRs without points are skipped, and only the number of the first skipped one is
        // reported after the loop, e.g. "No points for CTR 3 sent".
        if (!ctr.approximated) {
            if (first_failed == 0) first_failed = ctr.number;
            continue;
        }
        // A failed upload does not stop later CTRs; only an abort ends the loop early.
        result = session.upload_points_as_track(ctr.points, ctr.number, ctr.name);
        if (job.aborted()) break;
    }
    if (first_failed != 0) report_error(job, fill_numbers("No points for CTR % sent", first_failed), "Upload CTR");
    return result;
}

}  // namespace

// In competition mode with waypoint support, the waypoints are first scanned for pilot ids;
// without waypoint support the detected ids are set to -1. The track log is then downloaded and
// stored in the job.
int serial_read_track_log_worker(DeviceJob& job) {
    SerialSession session(job);
    if (session.read_product_data() != 0) return -1;
    if (competition_mode_on(job.app->settings)) {
        if (session.protocols().waypoint != 0) {
            std::vector<Waypoint> unused;
            if (session.download_waypoints(unused, true) != 0) return -1;
        } else {
            job.detected_comp_id = -1;
            job.detected_civl_id = -1;
        }
    }
    std::vector<TrackPoint> points;
    if (session.download_track_log(points) != 0) return -1;
    finish_track(job, std::move(points));
    return 0;
}

int serial_read_waypoints_worker(DeviceJob& job) {
    SerialSession session(job);
    if (session.read_product_data() != 0) return -1;
    std::vector<Waypoint> waypoints;
    if (session.download_waypoints(waypoints, false) != 0) return -1;
    finish_waypoints(job, std::move(waypoints));
    return 0;
}

int serial_send_waypoints_worker(DeviceJob& job) {
    SerialSession session(job);
    if (session.read_product_data() != 0) return -1;
    return session.upload_waypoints(job.data.waypoints);
}

int serial_upload_track_log_worker(DeviceJob& job) {
    SerialSession session(job);
    if (session.read_product_data() != 0) return -1;
    return session.upload_points_as_track(job.data.waypoints, 0, {});
}

int serial_upload_ctrs_worker(DeviceJob& job) {
    SerialSession session(job);
    if (session.read_product_data() != 0) return -1;
    return upload_ctrs(job, session);
}

namespace {

// Opens the receiver and reads its product data; null after reporting.
std::unique_ptr<UsbDevice> open_usb(DeviceJob& job) {
    // Clears the detail line before connecting.
    report_detail(job, "");
    return usb_connect(job);
}

}  // namespace

int usb_read_track_log(DeviceJob& job, UsbSession& session) {
    if (session.read_product_data() != 0) return -1;
    if (competition_mode_on(job.app->settings)) {
        // The USB path scans waypoints only when run_options.usb_check_waypoints is also set;
        // otherwise the ids are marked -1, as when no waypoint protocol exists.
        if (job.app->run_options.usb_check_waypoints && session.protocols().waypoint != 0) {
            std::vector<Waypoint> unused;
            if (session.download_waypoints(unused, true) != 0) return -1;
        } else {
            job.detected_comp_id = -1;
            job.detected_civl_id = -1;
        }
    }
    std::vector<TrackPoint> points;
    if (session.download_track_log(points) != 0) return -1;
    finish_track(job, std::move(points));
    return 0;
}

int usb_read_waypoints(DeviceJob& job, UsbSession& session) {
    if (session.read_product_data() != 0) return -1;
    std::vector<Waypoint> waypoints;
    if (session.download_waypoints(waypoints, false) != 0) return -1;
    finish_waypoints(job, std::move(waypoints));
    return 0;
}

int usb_send_waypoints(DeviceJob& job, UsbSession& session) {
    if (session.read_product_data() != 0) return -1;
    return session.upload_waypoints(job.data.waypoints);
}

int usb_upload_track_log(DeviceJob& job, UsbSession& session) {
    if (session.read_product_data() != 0) return -1;
    return session.upload_points_as_track(job.data.waypoints, 0, {});
}

int usb_upload_ctrs(DeviceJob& job, UsbSession& session) {
    if (session.read_product_data() != 0) return -1;
    return upload_ctrs(job, session);
}

namespace {

// Opens the device and runs work on a session bound to it; the device is released when the
// unique_ptr leaves scope. An open failure has already been reported by usb_connect.
int with_usb(DeviceJob& job, int (*work)(DeviceJob&, UsbSession&)) {
    const std::unique_ptr<UsbDevice> device = open_usb(job);
    if (!device) return -1;
    UsbSession session(job, *device);
    return work(job, session);
}

}  // namespace

// Each USB worker wraps its step function in with_usb, so the device is opened fresh for every
// job.
int usb_read_track_log_worker(DeviceJob& job) { return with_usb(job, &usb_read_track_log); }
int usb_read_waypoints_worker(DeviceJob& job) { return with_usb(job, &usb_read_waypoints); }
int usb_send_waypoints_worker(DeviceJob& job) { return with_usb(job, &usb_send_waypoints); }
int usb_upload_track_log_worker(DeviceJob& job) { return with_usb(job, &usb_upload_track_log); }
int usb_upload_ctrs_worker(DeviceJob& job) { return with_usb(job, &usb_upload_ctrs); }

// Registers one worker for each of five access kinds, under both the serial and the USB protocol.
void register_garmin_workers(DispatchTable& table) {
    table.set(kAccessReadWaypoints, kProtocolGarminSerial, &serial_read_waypoints_worker);
    table.set(kAccessReadTrackLog, kProtocolGarminSerial, &serial_read_track_log_worker);
    table.set(kAccessSendWaypoints, kProtocolGarminSerial, &serial_send_waypoints_worker);
    table.set(kAccessUploadTrackLog, kProtocolGarminSerial, &serial_upload_track_log_worker);
    table.set(kAccessUploadCtrs, kProtocolGarminSerial, &serial_upload_ctrs_worker);
    table.set(kAccessReadWaypoints, kProtocolGarminUsb, &usb_read_waypoints_worker);
    table.set(kAccessReadTrackLog, kProtocolGarminUsb, &usb_read_track_log_worker);
    table.set(kAccessSendWaypoints, kProtocolGarminUsb, &usb_send_waypoints_worker);
    table.set(kAccessUploadTrackLog, kProtocolGarminUsb, &usb_upload_track_log_worker);
    table.set(kAccessUploadCtrs, kProtocolGarminUsb, &usb_upload_ctrs_worker);
}

}  // namespace zk::garmin
