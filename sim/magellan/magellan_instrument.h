// A Magellan hand-held receiver on the far side of the line: answers the
// version query, sends its track log and waypoints as $PMGNTRK / $PMGNWPL
// sentences closed by $PMGNCMD,END, stores uploaded waypoints, erases on
// $PMGNCMD,DELETE and acknowledges every sentence with $PMGNCSM (the
// receiver's handshake, which independent clients wait for).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/served_flight.h"

namespace zk::sim {

struct MagellanWaypointRecord {
    int32_t latitude_mm = 0;   // thousandths of a minute
    int32_t longitude_mm = 0;
    int altitude_m = 0;
    std::string identifier;
    std::string comment;
};

struct MagellanConfig {
    int product = 37;          // SporTrak
    std::string version = "2.05";
    std::string description = "SporTrak Map";
    std::vector<ServedFix> track;
    std::vector<MagellanWaypointRecord> waypoints;
    bool altitude_in_feet = false;

    // Faults, counted over the track sentences of one transfer.
    int corrupt_point = -1;        // this point goes out with a wrong checksum
    int stall_before_point = -1;   // a pause of stall_ms before this point
    int stall_ms = 2500;
    long hang_up_after_bytes = -1; // the line drops after this many bytes of the track
    bool silent = false;           // answers nothing at all
};

// "$PMGNTRK,..." body of one fix, as the receiver sends it.
std::string magellan_track_body(const ServedFix& fix, bool feet);

class MagellanInstrument : public LineInstrument {
public:
    explicit MagellanInstrument(MagellanConfig config);

    void on_line(Emulator& link, std::string_view line) override;

    std::vector<MagellanWaypointRecord> waypoints() const;
    std::vector<ServedFix> track() const;
    std::vector<std::string> commands() const;  // bodies of the sentences received

private:
    void send_track(Emulator& link);
    void send_waypoints(Emulator& link);

    MagellanConfig config_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
};

}  // namespace zk::sim
