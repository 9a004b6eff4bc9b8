// The logic of the "Set COM port" dialog, apart from its widgets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zk {

inline constexpr std::string_view kPortDialogCaption = "Select COM port";
inline constexpr int kUserPortMax = 20;

inline constexpr std::string_view kSerialByIdDir = "/dev/serial/by-id/";

struct PortChoiceEntry {
    std::string name;         // "COM1" .. "COM9", "\\.\COM10" ..
    std::string device;       // the device it stands for, shown beside the name
    std::string description;  // the USB product text, when there is one
};

struct PortChoiceList {
    std::vector<PortChoiceEntry> entries;
    int selected = 0;  // index of the configured port, else 0
    // True when no port was found: the caller shows
    // "Error reading the registry, only COM1 is possible." and the list holds COM1 only.
    bool only_com1 = false;
};

// The drop-down list: one "COMn" per port of the port list (at most 20); the
// entry equal to the configured port (by name or by device path) is selected.
PortChoiceList port_choice_list(const std::vector<std::string>& ports, std::string_view configured);

// Fills each entry's description from sysfs (sys_class_tty like "/sys/class/tty").
void describe_port_choices(PortChoiceList& list, const std::string& sys_class_tty = "/sys/class/tty");

// The product text of the USB device behind a serial device (a path or a
// /dev/serial/by-id link), e.g. "FT232R USB UART"; empty when it is not on USB.
std::string usb_product_text(const std::string& device, const std::string& sys_class_tty = "/sys/class/tty");

// The "&User select" field: empty -> the selected list entry (false with
// "Dialog box error" when none; a /dev/serial/by-id entry gives its path, which
// stays right when adapters are replugged in another order); otherwise a whole number 1-20 that becomes
// "COM%d" / "\\.\COM%d" ("User port input error", "User port out of range (1-20)";
// the dialog stays open). Returns true with port_name set, or false with error set.
bool user_port_choice(std::string_view field, const PortChoiceList& list, int selected_index,
                      std::string& port_name, std::string& error);

}  // namespace zk
