// What the port list shows beside a device: the product text of its USB adapter.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/serial/port_choice.h"

namespace zk {

namespace fs = std::filesystem;

namespace {

// From the tty's device up to the USB device (the first folder with a
// "product" file): the serial port and its interface lie below it.
constexpr int kMaxLevelsUp = 6;

}  // namespace

std::string usb_product_text(const std::string& device, const std::string& sys_class_tty) {
    std::error_code ec;
    const fs::path real = fs::canonical(device, ec);
    if (ec) {
        return {};
    }
    fs::path dir = fs::canonical(fs::path(sys_class_tty) / real.filename() / "device", ec);
    if (ec) {
        return {};
    }
    for (int level = 0; level <= kMaxLevelsUp && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
        std::ifstream in(dir / "product");
        if (!in) {
            continue;
        }
        std::string product;
        std::getline(in, product);
        while (!product.empty() && (product.back() == ' ' || product.back() == '\r')) {
            product.pop_back();
        }
        return product;
    }
    return {};
}

}  // namespace zk
