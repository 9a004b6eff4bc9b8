// A conversation with a Garmin receiver on USB: the session start, the USB
// packet layout on the three pipes, and the transfers (no acknowledges on
// USB). Operations report their own failures and return 0 or -1.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "core/jobs/device_job.h"
#include "devices/garmin/packet.h"
#include "devices/garmin/product_data.h"
#include "devices/garmin/protocol_set.h"
#include "devices/garmin/usb_device.h"

namespace zk::garmin {

inline constexpr uint8_t kUsbProtocolLayer = 0;
inline constexpr uint8_t kUsbApplicationLayer = 20;
inline constexpr uint16_t kUsbDataAvailable = 2;
inline constexpr uint16_t kUsbStartSession = 5;
inline constexpr uint16_t kUsbSessionStarted = 6;
inline constexpr std::size_t kUsbHeaderSize = 12;
inline constexpr std::size_t kUsbPacketMax = 267;

// The bytes of one USB packet: type, id and size as 32-bit values, then the data.
std::vector<uint8_t> usb_packet(uint8_t type, uint16_t id, std::span<const uint8_t> data);

class UsbSession {
public:
    UsbSession(DeviceJob& job, UsbDevice& device);

    // API version, session start, product data and protocol array.
    int read_product_data();
    const ProductData& product() const { return product_; }
    const ProtocolSet& protocols() const { return protocols_; }
    uint32_t unit_id() const { return unit_id_; }

    int start_session(std::string_view caption);
    int download_waypoints(std::vector<Waypoint>& waypoints, bool identification);
    int download_track_log(std::vector<TrackPoint>& points);
    int upload_waypoints(std::span<const Waypoint> waypoints);
    int upload_points_as_track(std::span<const Waypoint> points, int ctr_number, std::string_view track_name);
    int switch_off();

    // 0 with the packet in packet(), or the negative read codes -1 .. -9.
    int read_packet();
    int write_packet(uint8_t type, uint16_t id, std::span<const uint8_t> data);
    const Packet& packet() const { return packet_; }
    std::size_t packet_length() const { return raw_length_; }  // header included
    bool bulk_pipe() const { return bulk_pipe_; }

private:
    // Raw pipe reads into raw_ (accumulating, continued after a full read):
    // interrupt 0 or -1; bulk 0 or -1 .. -7 (-2 time-out).
    int read_interrupt();
    int read_bulk();
    void take_packet();  // raw_ -> packet_
    int write_app(uint16_t id, std::span<const uint8_t> data) { return write_packet(kUsbApplicationLayer, id, data); }
    int write_command(uint16_t command);
    int fail(std::string_view text, std::string_view caption);
    int read_error(int base, int result, std::string_view caption);

    DeviceJob& job_;
    UsbDevice& device_;
    bool bulk_pipe_ = false;
    uint32_t api_version_ = 0;
    uint32_t unit_id_ = 0;
    std::array<uint8_t, kUsbPacketMax> raw_{};
    std::size_t raw_length_ = 0;
    uint8_t raw_type_ = 0;
    Packet packet_;
    ProductData product_;
    ProtocolSet protocols_;
};

// How a receiver is opened: open_libusb_device, or a stand-in in tests.
using UsbOpener = std::unique_ptr<UsbDevice> (*)(UsbOpenError& error, std::string& detail, std::string& device_name);

// Opens the first Garmin receiver with the connection rounds of a serial
// connect ("Connecting to GPS (%)"); null after reporting. No receiver, no
// permission and no USB access end at once; a busy receiver is retried.
std::unique_ptr<UsbDevice> usb_connect(DeviceJob& job, UsbOpener open = &open_libusb_device);

}  // namespace zk::garmin
