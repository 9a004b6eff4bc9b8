// A conversation with a Garmin receiver on a serial line: the link layer
// (framed packets, acknowledges) and the transfers built on it. Each operation
// runs on the job's worker thread, reports its own failures and returns 0 on
// success, -1 on failure.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/jobs/device_job.h"
#include "core/serial/serial_reader.h"
#include "devices/garmin/packet.h"
#include "devices/garmin/product_data.h"
#include "devices/garmin/protocol_set.h"

namespace zk::garmin {

inline constexpr int kSerialLineSpeed = 9600;

class SerialSession {
public:
    explicit SerialSession(DeviceJob& job);

    // Opens the port, reads the product data and the protocol capabilities.
    int read_product_data();
    const ProductData& product() const { return product_; }
    const ProtocolSet& protocols() const { return protocols_; }

    // In identification mode nothing is kept: each waypoint's comment and
    // position go to the pilot ID scan.
    int download_waypoints(std::vector<Waypoint>& waypoints, bool identification);
    int download_track_log(std::vector<TrackPoint>& points);
    int upload_waypoints(std::span<const Waypoint> waypoints);
    // Sends points as one track log: ctr_number 0 for a plain upload (named
    // after the first point's id), else the CTR's number and name.
    int upload_points_as_track(std::span<const Waypoint> points, int ctr_number, std::string_view track_name);
    int switch_off();

    // The link layer. receive_packet: 0 with the packet in packet(), -1 time
    // limit, -2 port read error, -3 abort requested.
    int send_packet(uint8_t id, std::span<const uint8_t> data);
    int receive_packet(int limit_ms);
    const Packet& packet() const { return packet_; }

private:
    int send_ack(uint8_t id);
    int send_command(uint16_t command);
    // Waits for the acknowledge of id: 0; -1 time limit or port error and -2 a
    // bad acknowledge, both reported; -3 abort requested.
    int await_ack(uint8_t id, std::string_view timeout_text, std::string_view error_text,
                  std::string_view bad_text, std::string_view caption);
    int read_capabilities();
    int fail_transfer(std::string_view text, std::string_view caption);

    DeviceJob& job_;
    SerialReader reader_;
    PacketReceiver receiver_;
    Packet packet_;
    ProductData product_;
    ProtocolSet protocols_;
};

}  // namespace zk::garmin
