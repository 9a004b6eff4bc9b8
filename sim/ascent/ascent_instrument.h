// An Ascent on the far side of the line: binary commands, the track list and
// track logs in numbered blocks, time and location records, and an erase
// that empties its sectors step by step.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/emulator.h"
#include "sim/igc_degree_fixes.h"

namespace zk::sim {

struct AscentTrack {
    int id = 0;
    std::vector<DegreeFix> fixes;  // stored one second apart from the first fix's time
};

struct AscentConfig {
    std::vector<AscentTrack> tracks;
    int sectors = 12;
    int location_before_time = 0;  // location records before the first time record (skipped by readers)
    // Faults.
    bool bad_message_id = false;
    bool skip_block_number = false;
    int stall_ms = 0;               // before the second block of a track log
    long hang_up_after_bytes = -1;  // of a track log transfer
    bool silent = false;
};

// The track log bytes of a track (header and records), as the instrument stores it.
std::vector<uint8_t> ascent_track_log(const AscentTrack& track, int location_before_time);
// The track list bytes (count and 81-byte records).
std::vector<uint8_t> ascent_track_list(const std::vector<AscentTrack>& tracks);

class AscentInstrument : public Instrument {
public:
    explicit AscentInstrument(AscentConfig config);
    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override;

    int sectors() const;
    std::vector<int> command_speeds() const;  // the line speed each command met

private:
    void on_command(Emulator& link, const std::vector<uint8_t>& command);
    void send_status(Emulator& link);
    void send_next_block(Emulator& link, uint8_t message_id, std::size_t body);

    AscentConfig config_;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> transfer_;  // data of the transfer in progress
    std::vector<uint8_t> transfer_command_;
    std::size_t transfer_at_ = 0;
    int block_ = 0;
    mutable std::mutex mutex_;
    std::vector<int> speeds_;
};

}  // namespace zk::sim
