// Sending a multi-line text (an instrument's IGC flight) with the faults a
// test may arm: a corrupted line, a stall before a line, a hang-up after a
// number of bytes. Shared by the emulators that send flights as text.
#pragma once

#include <string_view>

#include "sim/emulator.h"

namespace zk::sim {

struct TextFaults {
    int corrupt_line = -1;          // the first digit of this line (from 0) becomes 'x'
    int stall_before_line = -1;     // a pause of stall_ms before this line
    int stall_ms = 2500;
    long hang_up_after_bytes = -1;  // the line drops after this many bytes of the text
};

// Sends text in pieces of whole lines; returns false when the line was hung up.
bool send_text_with_faults(Emulator& link, std::string_view text, const TextFaults& faults);

// Faults from the environment: <prefix>CORRUPT_LINE, <prefix>STALL_LINE,
// <prefix>STALL_MS, <prefix>HANG_UP_AFTER.
TextFaults text_faults_from_env(std::string_view prefix);

}  // namespace zk::sim
