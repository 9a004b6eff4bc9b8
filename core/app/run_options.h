// Menu options that the settings do not keep: they start cleared and last
// for the run only.
#pragma once

namespace zk {

struct RunOptions {
    bool garmin_power_off = false;     // "Pwr off after wpts wr && log read "
    bool usb_check_waypoints = false;  // "USB && comp. mode: Check wpts"
};

}  // namespace zk
