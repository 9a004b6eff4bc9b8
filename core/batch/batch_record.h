// The parsed command line: one batch job per run.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

struct BatchRecord {
    int32_t window_mode = 1;  // WIN; 0 runs without a window and suppresses error boxes
    bool exit_when_done = false;  // EXIT
};

}  // namespace zk
