// The Garmin cells of the dispatch table: protocol 0 (serial) and 8 (USB).
#pragma once

namespace zk {

struct DispatchTable;
struct DeviceJob;

namespace garmin {

// Access 0 (read waypoints), 1 (read track log), 3 (send waypoints),
// 6 (upload track log) and 7 (upload CTRs) of protocols 0 and 8.
void register_garmin_workers(DispatchTable& table);

int serial_read_track_log_worker(DeviceJob& job);
int serial_read_waypoints_worker(DeviceJob& job);
int serial_send_waypoints_worker(DeviceJob& job);
int serial_upload_track_log_worker(DeviceJob& job);
int serial_upload_ctrs_worker(DeviceJob& job);

int usb_read_track_log_worker(DeviceJob& job);
int usb_read_waypoints_worker(DeviceJob& job);
int usb_send_waypoints_worker(DeviceJob& job);
int usb_upload_track_log_worker(DeviceJob& job);
int usb_upload_ctrs_worker(DeviceJob& job);

}  // namespace garmin
}  // namespace zk

namespace zk::garmin {

class UsbSession;

// The USB workers after the device is open, so tests can run them over a
// scripted device: the same steps as the *_worker functions above.
int usb_read_track_log(DeviceJob& job, UsbSession& session);
int usb_read_waypoints(DeviceJob& job, UsbSession& session);
int usb_send_waypoints(DeviceJob& job, UsbSession& session);
int usb_upload_track_log(DeviceJob& job, UsbSession& session);
int usb_upload_ctrs(DeviceJob& job, UsbSession& session);

}  // namespace zk::garmin
