// A Graviter instrument on the far side of the line: answers "V" with its
// identity and "y" with a dump of its track memory, in which the flights are
// stored as a chain of bit-packed track blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/emulator.h"
#include "sim/igc_degree_fixes.h"

namespace zk::sim {

struct GraviterConfig {
    std::string description = "GRAVITER-GT";
    std::string owner = "PILOT0042";
    std::vector<std::vector<DegreeFix>> flights;
    int records_per_block = 500;
    uint32_t first_block = 1700;     // where the chain starts (a ring address)
    int no_position_every = 37;      // a record without position after every n-th fix (0: none)
    bool extra_empty_blocks = false; // a type 2 block and a type 3 block without records before the flights
    bool full_image = false;         // dump the whole ring, not only up to the last byte used

    // Faults.
    bool bad_checksum = false;
    enum class Chain { Sound, Loop, Outside } chain = Chain::Sound;
    int stall_ms = 0;               // a pause in the middle of the dump
    long hang_up_after_bytes = -1;  // of the dump
    bool silent = false;
};

// The memory image (addresses 0..131071) the configuration stands for, and the
// last address the dump must include.
struct GraviterMemory {
    std::vector<uint8_t> bytes;
    uint32_t last_address = 0;
};
GraviterMemory build_graviter_memory(const GraviterConfig& config);

class GraviterInstrument : public Instrument {
public:
    explicit GraviterInstrument(GraviterConfig config);
    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override;

private:
    GraviterConfig config_;
    GraviterMemory memory_;
};

}  // namespace zk::sim
