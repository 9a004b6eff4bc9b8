// The port list and the mapping of "COMn" names to devices.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/serial/serial_port.h"
#include "core/settings/settings.h"

namespace zk {

namespace fs = std::filesystem;

namespace {

// "ttyUSB10" after "ttyUSB9": compares runs of digits by value.
bool natural_less(const std::string& a, const std::string& b) {
    // Walks both names together. Where both sides hold a run of digits, the shorter run sorts
    // first, and runs of equal length compare as text, which matches numeric order. For "ttyUSB9"
    // against "ttyUSB10" the runs are "9" and "10": lengths 1 and 2, so ttyUSB9 comes first.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            const std::string na = a.substr(i, ie - i);
            const std::string nb = b.substr(j, je - j);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name is a prefix of the other, the one with fewer characters left sorts first.
    // Equal remainders give false, as a strict ordering for std::sort needs.
    return a.size() - i < b.size() - j;
}

// A tty with a device behind it that is not a placeholder of the platform bus
// (the legacy ttyS ports that exist whether or not a chip is there).
bool has_real_device(const fs::path& entry) {
    std::error_code ec;
    const fs::path device = entry / "device";
    if (!fs::exists(device, ec)) {
        return false;
    }
    // A failed read of the subsystem link still counts as a real device. Only a link whose last
    // part is "platform" is dropped.
    const fs::path subsystem = fs::read_symlink(device / "subsystem", ec);
    return ec || subsystem.filename() != "platform";
}

std::vector<std::string> sorted_names(const fs::path& dir, bool (*keep)(const fs::path&)) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A null filter keeps every entry, as used for the by-id links.
        if (keep == nullptr || keep(it->path())) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end(), natural_less);
    return names;
}

}  // namespace

std::vector<std::string> enumerate_serial_ports(const std::string& sys_class_tty, const std::string& by_id,
                                                const std::string& dev_dir) {
    std::vector<std::string> ports;
    // Device nodes come first in natural order, then the by-id links. This order is what numbers
    // COMn, so COM1 is the first tty with a real device.
    for (const std::string& name : sorted_names(sys_class_tty, &has_real_device)) {
        ports.push_back((fs::path(dev_dir) / name).string());
    }
    for (const std::string& name : sorted_names(by_id, nullptr)) {
        ports.push_back((fs::path(by_id) / name).string());
    }
    return ports;
}

std::vector<std::string> enumerate_serial_ports() {
    return enumerate_serial_ports("/sys/class/tty", "/dev/serial/by-id", "/dev");
}

std::string resolve_port_name(std::string_view port_name, std::string_view port_map,
                              const std::vector<std::string>& ports) {
    // A path is used as given, without consulting the map or the list.
    if (port_name.starts_with('/')) {
        return std::string(port_name);
    }
    const int number = com_port_number(port_name);
    // Names that are not COMn, and COM0, resolve to an empty string.
    if (number <= 0) {
        return {};
    }
    // "COM1=/dev/ttyUSB0;COM2=/dev/ttyS0"; blanks around the parts are ignored.
    auto trim = [](std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return s;
    };
    // Items are split on ';' and an item without '=' is skipped. " com3 = /dev/ttyACM0 " matches
    // COM3 because the key is trimmed and upper-cased.
    while (!port_map.empty()) {
        const std::size_t end = port_map.find(';');
        const std::string_view item = port_map.substr(0, end);
        port_map = end == std::string_view::npos ? std::string_view{} : port_map.substr(end + 1);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        std::string key(trim(item.substr(0, eq)));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        const std::string_view device = trim(item.substr(eq + 1));
        // The first item for this number with a non-empty device wins. Otherwise the number
        // indexes the port list, so COM2 gives ports[1].
        if (com_port_number(key) == number && !device.empty()) {
            return std::string(device);
        }
    }
    if (static_cast<std::size_t>(number) <= ports.size()) {
        return ports[static_cast<std::size_t>(number) - 1];
    }
    return {};
}

std::string resolve_port_name(const Settings& settings, std::string_view port_name) {
    if (port_name.starts_with('/')) {
        return std::string(port_name);
    }
    // Each call enumerates the ports afresh, so every connect attempt sees adapters plugged in
    // since the last one.
    return resolve_port_name(port_name, settings.text("PortMap"), enumerate_serial_ports());
}

}  // namespace zk
