// The program's side of a conversation with a Flymaster: the operations the
// workers are built from. Each reports its own failures and returns 0 on
// success and -1 on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/jobs/device_job.h"
#include "core/serial/serial_reader.h"
#include "devices/flymaster/block_stream.h"
#include "devices/flymaster/pilot_data.h"
#include "devices/flymaster/sentences.h"

namespace zk::flymaster {

inline constexpr int kLineSpeed = 57600;

class FlymasterLink {
public:
    explicit FlymasterLink(DeviceJob& job);

    // Opens the port and asks for the product data in rounds of 2000 ms.
    int read_product_data();
    const ProductAnswer& product() const { return product_; }
    bool b1_nav() const { return product_.product_name == "B1NAV"; }

    // Fills the job's track list; fails without a message when it is empty.
    int read_flight_list();

    // Downloads the selected flights in ascending order and merges them.
    int download_flights(std::vector<TrackPoint>& points);
    // Serial number of the last flight information block.
    uint32_t last_serial_number() const { return last_info_.serial_number; }
    const FlightInfo& last_flight_info() const { return last_info_; }

    // Reads the stored waypoints; in identification mode nothing is kept and
    // the pilot IDs found go to the job's detected_comp_id / detected_civl_id.
    int read_waypoints(std::vector<Waypoint>& waypoints, bool identification);

    // Sends each waypoint and checks the instrument's answer.
    int send_waypoints(const std::vector<Waypoint>& waypoints);

    // One of the pilot-data sentences; refused by model as the instrument requires.
    int write_pilot_data(const PilotDataRequest& request);

    int power_off();

private:
    int read_one_flight(int number, std::vector<TrackPoint>& points);
    int write_control(uint8_t byte);
    // A line after a fixed prefix: 1 complete, 0 silence, -1 failure reported.
    int read_prefixed_line(std::string_view prefix, std::size_t max_chars, int silence_ms, std::string& line,
                           std::string_view read_error, std::string_view caption);

    DeviceJob& job_;
    SerialReader reader_;
    ProductAnswer product_;
    FlightInfo last_info_;
};

}  // namespace zk::flymaster
