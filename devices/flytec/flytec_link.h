// The program's side of a conversation with a Flytec / Braeuniger instrument:
// the operations every worker of this family is built from. Each runs on the
// job's worker thread, reports its own failures and returns 0 on success and
// -1 on failure unless stated.
#pragma once

#include <cstdint>
#include <vector>

#include "core/jobs/device_job.h"
#include "core/model/track_log.h"
#include "core/serial/serial_reader.h"
#include "devices/flytec/product_data.h"

namespace zk::flytec {

inline constexpr int kLineSpeed = 57600;

class FlytecLink {
public:
    explicit FlytecLink(DeviceJob& job);

    // Opens the port and asks for the product data (rounds of 2000 ms); fills
    // product() and the job's identity.
    int read_product_data();
    const ProductData& product() const { return product_; }
    bool list_mode() const { return uses_track_list(product_.product_name, product_.software_version); }

    // Fills the job's track list; succeeds only when at least one flight is listed.
    int read_track_list();

    // Downloads the selected flights (flight 0 by the latest-flight request in
    // direct mode) and merges them in time order. Returns 1 when G records
    // were seen, 0 without, -1 on failure. The raw text goes to raw (without
    // XON/XOFF), the positions to points.
    int download_flights(bool direct_mode, std::vector<TrackPoint>& points, RawIgcBuffer& raw);

    // Reads the instrument's waypoints. In identification mode nothing is kept:
    // each waypoint's name and position go to the pilot ID scan instead.
    int read_waypoints(std::vector<Waypoint>& waypoints, bool identification);

    // Sends the waypoints, one sentence each 300 ms; no answer is read.
    int send_waypoints(const std::vector<Waypoint>& waypoints);

    // Writes a request with the XON in front.
    int write_request(std::string_view request);

    // One flight as the all-tracks reader takes it: 3000 ms of silence ends
    // it, no raw text is kept, errors carry the caption given.
    int read_flight_positions(int flight_number, int silence_ms, std::string_view caption,
                              std::vector<TrackPoint>& points, int& g_records);

    DeviceJob& job() { return job_; }
    // One byte from the line within deadline_ms (the CTR transfers read their own sentences).
    ReadStatus read_byte(uint8_t& byte, int deadline_ms) { return reader_.read_byte(byte, deadline_ms); }

private:
    int read_one_flight(int flight_number, bool direct_mode, std::vector<TrackPoint>& points, RawIgcBuffer& raw,
                        int& g_records);

    DeviceJob& job_;
    SerialReader reader_;
    ProductData product_;
};

}  // namespace zk::flytec
