// A Flytec / Braeuniger flight instrument on the far side of the line: answers
// the product request, lists its flights, sends each flight as IGC text, and
// sends and stores waypoints. Faults can be armed for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"

namespace zk::sim {

struct FlytecFlight {
    std::string igc;        // the IGC text exactly as the instrument sends it
    std::string list_date;  // "dd.mm.yy" of the track list
    std::string list_start; // "hh:mm:ss"
    std::string list_duration;
};

// Derives the track list fields from the flight's date header and B records.
FlytecFlight make_flytec_flight(std::string igc);

struct FlytecWaypointRecord {
    std::string latitude;   // "DDMM.mmm"
    char north_south = 'N';
    std::string longitude;  // "DDDMM.mmm"
    char east_west = 'E';
    std::string identifier;
    std::string name;       // as stored: trailing blanks dropped
    int altitude = 0;
};

struct FlytecConfig {
    std::string product = "COMPEO+";
    std::string pilot = "Test Pilot";
    std::string serial = "01234";
    std::string version = "2.30";
    std::vector<FlytecFlight> flights;  // flight 0 is the latest
    std::vector<FlytecWaypointRecord> waypoints;
    bool flow_control_bytes = true;     // mix XOFF/XON pairs into flight texts

    // Faults, counted from the start of a flight's text.
    int corrupt_line = -1;       // this line of every flight gets a digit replaced by 'x'
    int stall_before_line = -1;  // a pause of stall_ms before this line
    int stall_ms = 2500;
    long hang_up_after_bytes = -1;  // the line drops after this many bytes of a flight
    bool silent = false;            // answers nothing at all

    // Stored CTRs: per CTR its sentences as received, without "PBRCTRW,count,number,".
    std::vector<std::vector<std::string>> ctrs;
    char ctr_ack_status = '1';        // the status of every CTR acknowledge
    bool ctr_ack_missing = false;     // no acknowledge at all
    bool ctr_ack_bad_checksum = false;
    bool ctr_hang_up_at_ack = false;  // the line drops instead of the acknowledge
};

class FlytecInstrument : public LineInstrument {
public:
    explicit FlytecInstrument(FlytecConfig config);

    void on_line(Emulator& link, std::string_view line) override;

    // What the program stored by uploads, for tests.
    std::vector<FlytecWaypointRecord> waypoints() const;
    // The CTRs stored by uploads (and given in the configuration), for tests.
    std::vector<std::vector<std::string>> ctrs() const;
    // Flight requests seen so far ("TR,00", "IGC", ...), for tests.
    std::vector<std::string> requests() const;

private:
    void send_flight(Emulator& link, const FlytecFlight& flight);
    void store_waypoint(std::string_view sentence);
    void take_ctr_sentence(Emulator& link, const std::vector<std::string_view>& fields);
    void report_ctrs(Emulator& link);

    FlytecConfig config_;
    mutable std::mutex mutex_;  // guards waypoints and requests
    std::vector<std::string> requests_;
    std::vector<std::string> pending_ctr_;  // the CTR being received
};

}  // namespace zk::sim
