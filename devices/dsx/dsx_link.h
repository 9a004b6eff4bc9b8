// The program's side of a conversation with a DSX instrument. Each operation
// runs on the job's worker thread, reports its own failures and returns 0 on
// success and -1 on failure.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/jobs/device_job.h"
#include "core/model/track_log.h"
#include "core/serial/serial_reader.h"
#include "devices/dsx/dsx_text.h"

namespace zk::dsx {

inline constexpr int kWakeSpeed = 9600;
inline constexpr int kFastSpeed = 38400;

class DsxLink {
public:
    explicit DsxLink(DeviceJob& job);
    // Ends the conversation ("V0") whenever the port was opened.
    ~DsxLink();
    DsxLink(const DsxLink&) = delete;
    DsxLink& operator=(const DsxLink&) = delete;

    // Wakes the instrument at 9600 baud and switches both sides to 38400.
    int open_connection();
    int read_flight_list();
    const std::vector<DsxFlight>& flights() const { return flights_; }

    // Downloads one flight as IGC text up to its "ZZZZ" line. Returns 1 when G
    // records were seen, 0 without, -1 on failure.
    int download_flight(const DsxFlight& flight, std::vector<TrackPoint>& points, RawIgcBuffer& raw);

    // Reads the five pilot data lines ("E1" .. "E5").
    int read_pilot_lines(std::array<std::string, 5>& lines);
    // Writes the lines that are not empty and differ from the old ones, and the
    // telephone number when given.
    int write_pilot_lines(const std::array<std::string, 5>& old_lines, const std::array<std::string, 5>& lines,
                          const std::string& telephone);

private:
    DeviceJob& job_;
    SerialReader reader_;
    std::vector<DsxFlight> flights_;
};

}  // namespace zk::dsx
