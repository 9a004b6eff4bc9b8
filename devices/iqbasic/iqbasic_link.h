// The program's side of a conversation with an IQ Basic or Flytec 6015. Each
// operation runs on the job's worker thread, reports its own failures and
// returns 0 on success and -1 on failure unless stated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/jobs/device_job.h"
#include "core/model/track_log.h"
#include "core/serial/serial_reader.h"

namespace zk::iqbasic {

inline constexpr int kLineSpeed = 57600;

class IqBasicLink {
public:
    explicit IqBasicLink(DeviceJob& job);

    // Opens the port and reads serial number, device type and software version.
    int read_product_data();
    const std::string& instrument_name() const { return name_; }

    // Fills the job's track list (entry n in arrival order, the instrument's
    // flight number in track_list_driver); fails when no flight is listed.
    int read_flight_list();

    // Downloads the selected flights and merges them in time order. Returns 1
    // when G records were seen, 0 without, -1 on failure.
    int download_flights(std::vector<TrackPoint>& points, RawIgcBuffer& raw);

    int read_waypoints(std::vector<Waypoint>& waypoints, bool identification);
    int send_waypoints(const std::vector<Waypoint>& waypoints);

private:
    // One answer line: 1 a line, 0 no byte for silence_ms (or the deadline
    // passed), -1 abort or read failure (reported with read_error, caption).
    int read_answer(std::string& line, int silence_ms, int64_t deadline_ms, std::string_view read_error,
                    std::string_view caption);
    int read_parameter(std::string_view command, std::string_view prefix, uint32_t& value,
                       std::string_view response_error, std::string_view format_error);
    int read_one_flight(int entry, std::vector<TrackPoint>& points, RawIgcBuffer& raw, int& g_records);

    DeviceJob& job_;
    SerialReader reader_;
    std::string name_;
};

}  // namespace zk::iqbasic
