// The program's side of a conversation with a Leonardo Pro. Each operation
// runs on the job's worker thread, reports its own failures and returns 0 on
// success and -1 on failure unless stated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/jobs/device_job.h"
#include "core/serial/serial_reader.h"
#include "devices/leonardo/leonardo_memory.h"

namespace zk::leonardo {

inline constexpr int kLineSpeed = 38400;

class LeonardoLink {
public:
    explicit LeonardoLink(DeviceJob& job);

    int identify();
    // 0 with the bytes, or a result code (10..21).
    int read_memory(int kind, int page, int offset, int length, std::vector<uint8_t>& bytes);
    // Fills the job's track list, newest first.
    int read_flight_list();
    int download_flights(std::vector<TrackPoint>& points);
    int read_waypoints(bool competition, bool identification, std::vector<Waypoint>& waypoints);
    int send_waypoints(bool competition, const std::vector<Waypoint>& waypoints);

private:
    // A '$' line up to its LF: 1, 0 silent for silence_ms, -1 abort, -2 read error.
    int read_sentence(std::string& line, int silence_ms);
    int read_waypoint_image(int first_page, std::string_view status, std::vector<WaypointSlot>& image);
    int read_one_flight(int entry, std::vector<TrackPoint>& points);

    DeviceJob& job_;
    SerialReader reader_;
    std::vector<FlightEntry> flights_;
};

}  // namespace zk::leonardo
