// An MTK (Pentagram) GPS logger on the far side of the line: answers the
// firmware query and the $PMTK182 log commands, serves its log memory in
// $PMTK182,8 sentences, stops, starts and erases its log.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/mtk/mtk_image.h"

namespace zk::sim {

struct MtkConfig {
    std::string release = "AXN_1.30";
    std::string model = "Pentagram PathFinder";
    MtkImage image;
    bool logging = true;
    int erase_ms = 1500;  // the erase takes this long before it is acknowledged

    // Faults.
    long corrupt_chunk_at = -1;    // the data sentence for this offset goes out with a wrong checksum, once
    long stall_chunk_at = -1;      // a pause of stall_ms before the data for this offset
    int stall_ms = 2500;
    long hang_up_after_bytes = -1; // the line drops after this many bytes of log data
    bool silent = false;
};

class MtkInstrument : public LineInstrument {
public:
    explicit MtkInstrument(MtkConfig config);

    void on_line(Emulator& link, std::string_view line) override;

    bool logging() const;
    std::size_t used() const;
    std::vector<std::string> commands() const;

private:
    void send_memory(Emulator& link, std::size_t offset, std::size_t length);

    MtkConfig config_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    bool hang_up_armed_ = false;
};

}  // namespace zk::sim
