// An Aircotec XC Trainer or Top Navigator on the far side of the line. The
// pilot starts a transfer on the instrument; here it starts when the program
// has opened the port (it sets the line speed) and runs once. It sends an MXP
// track log, a Top Navigator log file, binary waypoint records or the text
// waypoint list (the last two one record or line per "@@OK"), or receives
// uploaded waypoint records.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/emulator.h"
#include "sim/igc_fixes.h"

namespace zk::sim {

enum class AircotecMode { Mxp, LogFile, BinaryWaypoints, TextWaypoints, Receive };

struct AircotecWaypoint {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    int altitude = 0;
    std::string name;
};

struct AircotecConfig {
    AircotecMode mode = AircotecMode::Mxp;
    bool top_navigator = false;  // "@tn" MXP header (else "@xc")
    int format = 2;              // record format 0, 1 or 2
    int32_t utc_offset = 0;      // seconds the instrument's clock is ahead of UTC
    uint32_t serial_number = 0x1234;
    std::vector<IgcFix> fixes;
    std::vector<AircotecWaypoint> waypoints;
    int start_delay_ms = 300;    // after the program opened the port

    // Faults, counted in lines of the transfer (the header is line 0).
    int bad_checksum_line = -1;  // MXP: a wrong checksum; log file: an unreadable position record
    int stall_before_line = -1;
    int stall_ms = 4000;
    long hang_up_after_bytes = -1;
};

// The lines of a transfer (each with CR LF) and the fixes they carry, as the
// instrument's resolution keeps them (positions in 1/24000 or 1/6000 degree).
struct AircotecTransfer {
    std::vector<std::string> lines;
    std::vector<IgcFix> kept;        // latitude/longitude in the format's unit
};
AircotecTransfer mxp_transfer(const AircotecConfig& config);
AircotecTransfer topnav_log_file(const AircotecConfig& config);

class AircotecInstrument : public Instrument {
public:
    explicit AircotecInstrument(AircotecConfig config);

    void on_idle(Emulator& link) override;
    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override;

    // Waypoints received by uploads (positions in 1/6000 degree).
    struct Received {
        int32_t latitude = 0;
        int32_t longitude = 0;
        int altitude = 0;
        std::string name;  // 11 characters as sent
        bool checksum_ok = false;
    };
    std::vector<Received> received() const;
    bool transfer_sent() const;

private:
    void send_lines(Emulator& link, const std::vector<std::string>& lines);
    void send_next_waypoint(Emulator& link);

    AircotecConfig config_;
    int64_t opened_at_ = -1;
    bool started_ = false;
    std::vector<std::string> pending_;  // waypoint records or lines, one per "@@OK"
    std::size_t next_ = 0;
    std::string input_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    bool sent_ = false;
};

}  // namespace zk::sim
