// The completion callbacks that hand a job's result to the application. Each
// runs on the worker thread. A result is accepted only while transfer_busy is
// still 1, so the late result of an aborted job is discarded.
#pragma once

namespace zk {

struct DeviceJob;

// Track download (access 1): result >= 0 -> download filters, then the track is
// installed. Posts completion code 1 in a batch run, 2 in competition mode.
void complete_track_download(DeviceJob& job);
// Waypoint download (access 0): result 0 -> the waypoint list is replaced.
// Posts code 1 in a batch run.
void complete_waypoint_download(DeviceJob& job);
// Flight list (access 9): the worker has already sent the text. Posts code 1 in a batch run.
void complete_flight_list(DeviceJob& job);
// Waypoint upload (access 3) from the menu or competition mode.
void complete_waypoint_upload(DeviceJob& job);
// CTR list download (access 8).
void complete_ctr_download(DeviceJob& job);
// CTR or track upload started from the menu (access 6, 7).
void complete_menu_upload(DeviceJob& job);
// Any upload started by a batch job: posts code 1.
void complete_batch_upload(DeviceJob& job);

}  // namespace zk
