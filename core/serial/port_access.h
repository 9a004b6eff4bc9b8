// Why a serial port could not be opened, said so that a user can act on it:
// which group grants access, or which program holds the port.
#pragma once

#include <optional>
#include <string>

namespace zk {

// Where the system keeps what these functions read; tests point them elsewhere.
struct PortAccessRoots {
    std::string proc = "/proc";
    std::string lock_dir = "/run/lock";  // UUCP lock files LCK..<device name>
};

// A process that holds a port open or locked.
struct PortHolder {
    int pid = 0;
    std::string name;  // the process's command name, empty when unknown
};

// The process holding device: its flock() lock in /proc/locks, a UUCP lock
// file naming a live process, or an open descriptor under /proc/<pid>/fd (only
// processes we may look into). Empty when none is found.
std::optional<PortHolder> find_port_holder(const std::string& device, const PortAccessRoots& roots = {});

// The live process named by a UUCP lock file for device, if any.
std::optional<PortHolder> uucp_lock_holder(const std::string& device, const PortAccessRoots& roots = {});

// The explanation for EACCES: the group that owns device and how to join it, or
// that only its owner may open it, or that a new login is needed after joining.
std::string port_denied_advice(const std::string& device);

// The explanation for EBUSY or a lock held elsewhere, naming the holder when found.
std::string port_busy_advice(const std::string& device, const PortAccessRoots& roots = {});

}  // namespace zk
