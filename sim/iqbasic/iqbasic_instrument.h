// An IQ Basic or Flytec 6015 on the far side of the line: answers the RPA_
// parameter requests, lists its flights, sends each flight as IGC text, and
// sends and stores waypoints with a per-waypoint answer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/text_faults.h"

namespace zk::sim {

struct IqBasicFlight {
    std::string igc;       // sent exactly as it stands
    int number = 0;        // the instrument's flight number
    std::string list_line; // "number;yy.mm.dd;hh:mm:ss;0;hh:mm:ss"
};

// Derives the flight list line from the flight's date header and B records.
IqBasicFlight make_iqbasic_flight(std::string igc, int number);

struct IqBasicConfig {
    uint32_t serial = 1137;
    uint32_t device_type = 1;  // 0: Flytec 6015
    uint32_t version = 1105;
    std::vector<IqBasicFlight> flights;  // in list order
    std::vector<std::string> waypoint_lines;  // "name;lat;lon;alt", as stored
    TextFaults faults;
    int reject_waypoint = -1;  // this upload (from 0) is answered with an error text
    bool silent = false;
};

class IqBasicInstrument : public LineInstrument {
public:
    explicit IqBasicInstrument(IqBasicConfig config);
    void on_line(Emulator& link, std::string_view line) override;

    std::vector<std::string> waypoint_lines() const;
    std::vector<std::string> requests() const;

private:
    IqBasicConfig config_;
    bool upload_follows_ = false;
    int uploads_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace zk::sim
