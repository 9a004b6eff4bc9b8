// A Flymaster on the far side of the line: answers the product request, lists
// its flights, streams a flight as binary blocks (one block per 0xB1), lists
// and stores waypoints (answering each upload), and records the pilot-data
// sentences. Faults can be armed for tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/igc_fixes.h"

namespace zk::sim {

struct FlymasterWaypoint {
    int32_t latitude = 0;   // thousandths of a minute, north positive
    int32_t longitude = 0;  // thousandths of a minute, east positive
    int altitude = 0;
    std::string name;       // trailing blanks dropped
    int type = 0;
};

struct FlymasterConfig {
    std::string product = "F1";  // "B1NAV" for the B1 NAV
    std::string serial = "4711";
    std::string version = "1.20";
    int firmware_major = 1;
    int firmware_minor = 20;
    uint32_t serial_number = 4711;
    std::vector<std::vector<IgcFix>> flights;  // flight 0 first in the list
    std::vector<FlymasterWaypoint> waypoints;

    // Faults, counted in blocks from the start of a flight stream.
    int bad_checksum_block = -1;     // this block is sent with a wrong checksum
    int stall_before_block = -1;     // a pause of stall_ms before this block
    int stall_ms = 4000;
    long hang_up_after_bytes = -1;   // the line drops after this many bytes of a flight
    bool no_key_block = false;       // the first key position block is left out
    bool refuse_waypoints = false;   // uploads are answered with NAK
    bool silent = false;
};

// The pressure (tenths of a hectopascal) the instrument reports for an altitude.
int32_t flymaster_pressure(int32_t altitude);
// The blocks (id twice, length, data, checksum; the end block without the
// last three) of one flight.
std::vector<std::string> flymaster_flight_blocks(const FlymasterConfig& config, const std::vector<IgcFix>& fixes);

class FlymasterInstrument : public Instrument {
public:
    explicit FlymasterInstrument(FlymasterConfig config);

    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override;

    std::vector<FlymasterWaypoint> waypoints() const;
    // Every sentence received (without '$' and checksum) and every control byte as "B1"/"B2"/"B3".
    std::vector<std::string> requests() const;

private:
    void on_sentence(Emulator& link, std::string_view sentence);
    void send_block(Emulator& link);
    void record(std::string text);

    FlymasterConfig config_;
    std::string line_;
    std::vector<std::string> blocks_;  // of the flight being sent
    std::size_t next_block_ = 0;
    long flight_bytes_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace zk::sim
