/*
 * Maps each batch job and GPS type to the device job to start. A fixed table holds one row per GPS
 * type with its protocol numbers for track download, waypoint download and upload, and flight
 * list, plus parameters. batch_job_target picks the column by job kind and applies the USB and
 * per-type limits. It refuses with a message when the chosen protocol is kNo.
 */
#include "app/batch/job_targets.h"

#include <array>

#include "core/jobs/device_job.h"

namespace zk {

namespace {

constexpr int kNo = -1;           // the combination is refused
constexpr int kGarminUsb = 8;     // Garmin protocol over USB
constexpr int kLineSpeed57600 = 57600;
constexpr int kLineSpeed115200 = 115200;
constexpr int kLeonardoCompWaypoints = 1;

// Protocols per GPS type for the four instrument job classes.
struct GpsRow {
    std::string_view name;
    int track;      // jobs 1, 2, 3, 4, 11
    int track_parameter;
    int waypoints_down;  // jobs 5, 15
    int waypoints_up;    // jobs 6, 7
    int waypoint_parameter;
    int flight_list;  // job 17
    bool igc_track;   // job 3 allowed
};

// A row's index is the GPS type number held in record.gps, so gps_type_from_name and gps_type_name
// depend on this order. Protocol numbers need not equal the index: XCT_MXP sits at index 8 with
// protocol 10.
constexpr std::array<GpsRow, 16> kGpsRows{{
    {"GARMIN", 0, 0, 0, 0, 0, kNo, true},
    {"MLR", 1, 0, 1, 1, 0, kNo, true},
    {"TOPNAV", 2, 0, kNo, 2, 0, kNo, false},
    {"LOGIT", 3, kLineSpeed57600, kNo, kNo, 0, kNo, true},
    {"IQCOMPEO", 4, 0, 4, 4, 0, 4, true},
    {"GRAVITER", 5, 0, kNo, kNo, 0, kNo, false},
    {"MAGELLAN", 6, 0, kNo, 6, 0, kNo, true},
    {"XCTRAINER", 7, 0, kNo, 7, 0, kNo, true},
    {"XCT_MXP", 10, kLineSpeed57600, kNo, kNo, 0, kNo, true},
    {"FLYMASTER", 12, 0, 12, 12, 0, 12, true},
    {"DSX", 13, 0, kNo, kNo, 0, kNo, true},
    {"MLRC", kNo, 0, 14, kNo, 0, kNo, true},
    {"IQBASIC", 16, 0, 16, 16, 0, 16, true},
    {"MTK", 15, kLineSpeed115200, kNo, kNo, 0, kNo, true},
    {"LEONARDO", 17, 0, 17, 17, kLeonardoCompWaypoints, 17, true},
    {"ASCENT", 19, 0, kNo, kNo, 0, 19, true},
}};

// Jobs outside this list get the empty target and no check of GPS type or USB.
bool talks_to_instrument(int job) {
    switch (job) {
    case kJobKmlLog: case kJobOziLog: case kJobIgcLog: case kJobMpsLog: case kJobCompLog:
    case kJobReadWaypoints: case kJobReadGeoWaypoints: case kJobWriteWaypoints:
    case kJobWriteWaypoints2: case kJobWriteCtr: case kJobUserName: case kJobFlightList:
        return true;
    default:
        return false;
    }
}

// Garmin goes over USB when USB was given.
int garmin_port(const BatchRecord& record, int protocol) {
    // The refusal test in batch_job_target looks at the protocol variable, not at this port, so
    // swapping in 8 here does not hide a kNo.
    return record.gps == kGpsGarmin && record.usb != 0 ? kGarminUsb : protocol;
}

}  // namespace

int gps_type_from_name(std::string_view upper_name) {
    for (std::size_t i = 0; i < kGpsRows.size(); ++i) {
        if (kGpsRows[i].name == upper_name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string_view gps_type_name(int gps) {
    return gps >= 0 && gps < static_cast<int>(kGpsRows.size()) ? kGpsRows[gps].name : "";
}

int batch_job_target(const BatchRecord& record, JobTarget& target, std::string_view& message) {
    target = JobTarget{};
    if (!talks_to_instrument(record.job)) {
        return 0;
    }
    // USB is refused for every non-Garmin type before the job kind is looked at.
    if (record.usb != 0 && record.gps != kGpsGarmin) {
        message = "USB is not supported";
        return -1;
    }
    // Precondition: record.gps is a row index of kGpsRows.
    const GpsRow& row = kGpsRows[static_cast<std::size_t>(record.gps)];
    int protocol = kNo;
    switch (record.job) {
    case kJobKmlLog: case kJobOziLog: case kJobMpsLog: case kJobCompLog:
    case kJobIgcLog:
        // Example: IGC download on TOPNAV is refused because igc_track is false, although TOPNAV's
        // other track jobs use protocol 2.
        protocol = record.job == kJobIgcLog && !row.igc_track ? kNo : row.track;
        message = record.job == kJobIgcLog ? "Unsupported GPS for IGC track log download"
                                           : "Unsupported GPS for track log download";
        target = {kAccessReadTrackLog, garmin_port(record, protocol), row.track_parameter};
        break;
    case kJobReadWaypoints: case kJobReadGeoWaypoints:
        protocol = row.waypoints_down;
        message = "Unsupported GPS for waypoint download";
        target = {kAccessReadWaypoints, garmin_port(record, protocol), row.waypoint_parameter};
        break;
    case kJobWriteWaypoints: case kJobWriteWaypoints2:
        protocol = row.waypoints_up;
        message = "Unsupported GPS for waypoint upload";
        target = {kAccessSendWaypoints, garmin_port(record, protocol), row.waypoint_parameter};
        break;
    case kJobWriteCtr:
        // CTR upload is allowed only for GARMIN and IQCOMPEO, and reuses their track protocols 0
        // and 4.
        protocol = record.gps == kGpsGarmin || record.gps == kGpsIqCompeo ? row.track : kNo;
        message = "Unsupported GPS for CTR upload";
        target = {kAccessUploadCtrs, garmin_port(record, protocol), 0};
        break;
    case kJobUserName:
        // Username upload is allowed only for FLYMASTER with its track protocol 12, and its port
        // is never swapped for USB.
        protocol = record.gps == kGpsFlymaster ? row.track : kNo;
        message = "Unsupported GPS for username upload";
        target = {kAccessWritePilotData, protocol, 0};
        break;
    case kJobFlightList:
        protocol = row.flight_list;
        message = "Unsupported GPS for flightlist download";
        target = {kAccessReadFlightList, protocol, 0};
        break;
    default:
        break;
    }
    // Each case set its message beforehand, so a refusal returns that case's text; on success the
    // message is cleared and the target kept.
    if (protocol == kNo) {
        target = JobTarget{};
        return -1;
    }
    message = {};
    return 0;
}

}  // namespace zk
