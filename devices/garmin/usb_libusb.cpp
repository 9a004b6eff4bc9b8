// libusb-1.0 behind UsbDevice.
#include <libusb.h>

#include <cstdio>

#include "devices/garmin/usb_device.h"

namespace zk::garmin {

namespace {

// These deleters let unique_ptr free the context, the device list and the config descriptor on
// every return path. The list is freed with unreference set to 1.
struct ContextDeleter {
    void operator()(libusb_context* c) const { libusb_exit(c); }
};
struct ListDeleter {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
struct ConfigDeleter {
    void operator()(libusb_config_descriptor* c) const { libusb_free_config_descriptor(c); }
};

// Endpoint addresses of one interface, with 0 for not found. Endpoint 0 is always the control
// endpoint, so a bulk or interrupt endpoint never has address 0.
struct Endpoints {
    int interface_number = -1;
    uint8_t bulk_in = 0;
    uint8_t bulk_out = 0;
    uint8_t interrupt_in = 0;
};

// Tries the active configuration and falls back to configuration 0. Only the first alternate
// setting of each interface is checked, and the first interface that has all three endpoint kinds
// wins; within one interface, a later endpoint of the same kind replaces an earlier one.
bool find_endpoints(libusb_device* device, Endpoints& found) {
    libusb_config_descriptor* raw = nullptr;
    if (libusb_get_active_config_descriptor(device, &raw) != 0 &&
        libusb_get_config_descriptor(device, 0, &raw) != 0) {
        return false;
    }
    const std::unique_ptr<libusb_config_descriptor, ConfigDeleter> config(raw);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        if (interface.num_altsetting < 1) continue;
        const libusb_interface_descriptor& alt = interface.altsetting[0];
        Endpoints e;
        e.interface_number = alt.bInterfaceNumber;
        for (int k = 0; k < alt.bNumEndpoints; ++k) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[k];
            const int kind = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
            if (kind == LIBUSB_TRANSFER_TYPE_BULK && in) e.bulk_in = ep.bEndpointAddress;
            if (kind == LIBUSB_TRANSFER_TYPE_BULK && !in) e.bulk_out = ep.bEndpointAddress;
            if (kind == LIBUSB_TRANSFER_TYPE_INTERRUPT && in) e.interrupt_in = ep.bEndpointAddress;
        }
        if (e.bulk_in != 0 && e.bulk_out != 0 && e.interrupt_in != 0) {
            found = e;
            return true;
        }
    }
    return false;
}

// Owns the context and the open handle. The destructor releases the interface and closes the
// handle, and context_ is destroyed after the body, so libusb_exit runs last. Copying is deleted,
// because two copies would close one handle twice.
class LibusbDevice : public UsbDevice {
public:
    LibusbDevice(std::unique_ptr<libusb_context, ContextDeleter> context, libusb_device_handle* handle,
                 Endpoints endpoints)
        : context_(std::move(context)), handle_(handle), endpoints_(endpoints) {}
    ~LibusbDevice() override {
        libusb_release_interface(handle_, endpoints_.interface_number);
        libusb_close(handle_);
    }
    LibusbDevice(const LibusbDevice&) = delete;
    LibusbDevice& operator=(const LibusbDevice&) = delete;

    int bulk_out(std::span<const uint8_t> bytes, int timeout_ms) override {
        int moved = 0;
        // libusb_bulk_transfer takes a non-const buffer, but an out transfer only reads from it.
        const int r = libusb_bulk_transfer(handle_, endpoints_.bulk_out, const_cast<uint8_t*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &moved, static_cast<unsigned>(timeout_ms));
        // A timeout that still moved some bytes returns their count; a timeout with none gives
        // kUsbTimeout, and any other error gives -1.
        if (r == LIBUSB_ERROR_TIMEOUT) return moved > 0 ? moved : kUsbTimeout;
        return r == 0 ? moved : -1;
    }
    int bulk_in(std::span<uint8_t> buffer, int timeout_ms) override {
        int moved = 0;
        const int r = libusb_bulk_transfer(handle_, endpoints_.bulk_in, buffer.data(), static_cast<int>(buffer.size()),
                                           &moved, static_cast<unsigned>(timeout_ms));
        if (r == LIBUSB_ERROR_TIMEOUT) return moved > 0 ? moved : kUsbTimeout;
        return r == 0 ? moved : -1;
    }
    int interrupt_in(std::span<uint8_t> buffer, int timeout_ms) override {
        int moved = 0;
        const int r = libusb_interrupt_transfer(handle_, endpoints_.interrupt_in, buffer.data(),
                                                static_cast<int>(buffer.size()), &moved,
                                                static_cast<unsigned>(timeout_ms));
        // Unlike the bulk reads, an interrupt timeout never yields kUsbTimeout.
        if (r == LIBUSB_ERROR_TIMEOUT) return moved;  // nothing came: an empty read
        return r == 0 ? moved : -1;
    }
    int api_version(uint32_t& version) override {
        // No vendor driver sits between us and the receiver: report libusb's version.
        const libusb_version* v = libusb_get_version();
        // Packs the version as major*10000 + minor*100 + micro, so 1.0.26 gives 10026.
        version = static_cast<uint32_t>(v->major * 10000 + v->minor * 100 + v->micro);
        return 0;
    }

private:
    std::unique_ptr<libusb_context, ContextDeleter> context_;
    libusb_device_handle* handle_;
    Endpoints endpoints_;
};

}  // namespace

// Walks every device on the bus and skips those without the Garmin vendor id. error and detail
// keep the reason from the last Garmin device that failed, and device_name names the last one
// tried. On failure, the context and the list are freed on return.
std::unique_ptr<UsbDevice> open_libusb_device(UsbOpenError& error, std::string& detail, std::string& device_name) {
    error = UsbOpenError::None;
    libusb_context* raw_context = nullptr;
    const int init = libusb_init(&raw_context);
    if (init != 0) {
        error = UsbOpenError::NoAccess;
        detail = libusb_error_name(init);
        return nullptr;
    }
    std::unique_ptr<libusb_context, ContextDeleter> context(raw_context);
    libusb_device** raw_list = nullptr;
    const ssize_t count = libusb_get_device_list(context.get(), &raw_list);
    if (count < 0) {
        error = UsbOpenError::NoAccess;
        detail = libusb_error_name(static_cast<int>(count));
        return nullptr;
    }
    const std::unique_ptr<libusb_device*, ListDeleter> list(raw_list);
    // NotFound remains only when no device has the Garmin vendor id.
    error = UsbOpenError::NotFound;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device* device = raw_list[i];
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0 || descriptor.idVendor != kGarminVendorId) continue;
        char name[64];
        // Bus and address take three digits and the product id four hex digits: bus 1, address 5
        // and product 0x0003 give "usb:001:005 (091e:0003)".
        std::snprintf(name, sizeof name, "usb:%03u:%03u (091e:%04x)", libusb_get_bus_number(device),
                      libusb_get_device_address(device), descriptor.idProduct);
        device_name = name;
        Endpoints endpoints;
        if (!find_endpoints(device, endpoints)) {
            error = UsbOpenError::Failed;
            detail = "no bulk and interrupt endpoints";
            continue;
        }
        libusb_device_handle* handle = nullptr;
        const int opened = libusb_open(device, &handle);
        if (opened != 0) {
            error = opened == LIBUSB_ERROR_ACCESS ? UsbOpenError::Denied
                    : opened == LIBUSB_ERROR_BUSY ? UsbOpenError::Busy
                                                  : UsbOpenError::Failed;
            detail = libusb_error_name(opened);
            continue;
        }
        // Lets the claim detach a kernel driver bound to the interface, and reattach it on
        // release; the result is not checked.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        const int claimed = libusb_claim_interface(handle, endpoints.interface_number);
        if (claimed != 0) {
            // The handle is closed before the next device is tried, so a failed claim leaves
            // nothing open.
            libusb_close(handle);
            error = claimed == LIBUSB_ERROR_ACCESS ? UsbOpenError::Denied
                    : claimed == LIBUSB_ERROR_BUSY ? UsbOpenError::Busy
                                                   : UsbOpenError::Failed;
            detail = libusb_error_name(claimed);
            continue;
        }
        error = UsbOpenError::None;
        // The context moves into the device. The open handle holds its own device reference, so
        // the list can be freed with unreference when this function returns.
        return std::make_unique<LibusbDevice>(std::move(context), handle, endpoints);
    }
    return nullptr;
}

}  // namespace zk::garmin
