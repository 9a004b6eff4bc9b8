/*
 * Builds and reads back the choices of the port dialog. port_choice_list numbers the found ports
 * COM1, COM2, … in list order and marks the configured one. describe_port_choices adds USB product
 * texts, and user_port_choice turns the typed field or the selection into the port name to store.
 * An empty port list still yields one COM1 entry, so the dialog always has a selection.
 */
#include "core/serial/port_choice.h"

#include <cctype>

#include "core/serial/serial_port.h"

namespace zk {

PortChoiceList port_choice_list(const std::vector<std::string>& ports, std::string_view configured) {
    PortChoiceList list;
    const int configured_number = com_port_number(configured);
    for (std::size_t i = 0; i < ports.size() && i < static_cast<std::size_t>(kUserPortMax); ++i) {
        const int number = static_cast<int>(i) + 1;
        // The configured port may be a COMn name or a device path: "COM2" selects index 1. If the
        // two forms match different entries, the later one stays selected.
        if (number == configured_number || ports[i] == configured) {
            list.selected = static_cast<int>(i);
        }
        list.entries.push_back({com_port_name(number), ports[i], {}});
    }
    if (list.entries.empty()) {
        list.only_com1 = true;
        // The fallback entry has no device, so describe_port_choices leaves its description empty.
        list.entries.push_back({"COM1", "", {}});
        list.selected = 0;
    }
    return list;
}

void describe_port_choices(PortChoiceList& list, const std::string& sys_class_tty) {
    for (PortChoiceEntry& entry : list.entries) {
        if (!entry.device.empty()) {
            entry.description = usb_product_text(entry.device, sys_class_tty);
        }
    }
}

bool user_port_choice(std::string_view field, const PortChoiceList& list, int selected_index,
                      std::string& port_name, std::string& error) {
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
    while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.remove_suffix(1);
    if (field.empty()) {
        if (selected_index < 0 || selected_index >= static_cast<int>(list.entries.size())) {
            error = "Dialog box error";
            return false;
        }
        const PortChoiceEntry& entry = list.entries[static_cast<std::size_t>(selected_index)];
        // A by-id entry keeps its stable path. Any other entry stores its COMn name, which is
        // resolved to a device later through the port map or the list order.
        port_name = entry.device.starts_with(kSerialByIdDir) ? entry.device : entry.name;
        return true;
    }
    long value = 0;
    for (const char c : field) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            error = "User port input error";
            return false;
        }
        // The value stops growing once it passes 999, so a long digit string cannot overflow. Any
        // such value is above 20 and is rejected below.
        value = value < 1000 ? value * 10 + (c - '0') : value;
    }
    // "0" or "00" fails here as below 1.
    if (value < 1 || value > kUserPortMax) {
        error = "User port out of range (1-20)";
        return false;
    }
    port_name = com_port_name(static_cast<int>(value));
    return true;
}

}  // namespace zk
