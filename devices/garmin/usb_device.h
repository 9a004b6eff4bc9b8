// The USB side of a Garmin receiver: its bulk-out, bulk-in and interrupt-in
// endpoints. UsbSession speaks to this interface only, so tests can put a
// scripted device in place of the hardware.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zk::garmin {

inline constexpr uint16_t kGarminVendorId = 0x091e;

class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    // Each returns the number of bytes moved, 0 when nothing came within the
    // time (reads), or a negative value on failure; kUsbTimeout when a bulk
    // transfer did not complete in time.
    virtual int bulk_out(std::span<const uint8_t> bytes, int timeout_ms) = 0;
    virtual int bulk_in(std::span<uint8_t> buffer, int timeout_ms) = 0;
    virtual int interrupt_in(std::span<uint8_t> buffer, int timeout_ms) = 0;
    // The transport's version number (a driver's API version where there is one).
    virtual int api_version(uint32_t& version) = 0;
};

inline constexpr int kUsbTimeout = -2;

// Why no receiver could be opened.
enum class UsbOpenError { None, NoAccess, NotFound, Denied, Busy, Failed };

// Opens the first Garmin receiver on the bus with libusb-1.0 (vendor 0x091e)
// and claims its interface. On failure returns null with the reason and a
// diagnostic text (the libusb error name).
std::unique_ptr<UsbDevice> open_libusb_device(UsbOpenError& error, std::string& detail,
                                              std::string& device_name);

}  // namespace zk::garmin
