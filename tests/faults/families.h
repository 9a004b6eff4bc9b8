// The instrument families whose track log download the fault campaign drives:
// how to build each one's emulated instrument serving one small flight, and
// how the program is asked for the download.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/emulator.h"

namespace zk::test {

struct Family {
    std::string name;
    int protocol = 0;
    int parameter = 0;  // the job's parameter (line speed for some families)
    int baud = 0;       // emulator pacing, as in EmulatorOptions
    bool track_list = false;  // the program shows its track list: the flight is chosen
    // The longest a failing run may take: the family's own time-outs for a
    // silent line, with room for a loaded machine. Beyond it the run hangs.
    int bound_ms = 30000;
    // Bytes the instrument sends after the end mark of the data (a prompt the
    // program need not wait for): a hang-up among them may still bring the
    // whole track.
    std::size_t trailer = 0;
    // The format has no checksum and the program keeps a damaged log: records
    // it cannot read are left out and an info box says how many blocks had
    // errors. Such a download brings part of the track, never other points.
    bool keeps_damaged_log = false;
    std::function<std::unique_ptr<sim::Instrument>(const std::string& igc)> make;
};

// Every family that downloads a track log over a serial line.
const std::vector<Family>& download_families();

// Test names show the family by its name.
void PrintTo(const Family& family, std::ostream* out);

}  // namespace zk::test
