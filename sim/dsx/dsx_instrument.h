// A DSX instrument on the far side of the line: wakes on "V1", goes fast on
// "V4", lists its flights, sends a flight as IGC text ended by "ZZZZ", and
// keeps five pilot data lines. Records the line speed each command met.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/text_faults.h"

namespace zk::sim {

struct DsxFlight {
    std::string igc;
    int number = 0;
    int records = 0;  // B records of the text
};

DsxFlight make_dsx_flight(std::string igc, int number);

struct DsxConfig {
    std::vector<DsxFlight> flights;  // list order, oldest first
    std::array<std::string, 5> pilot_lines{};
    std::string telephone;
    TextFaults faults;
    bool silent = false;
    bool split_wake_answer = true;  // the wake answer in two pieces
    std::string list_tail;          // extra text after the flight list (e.g. a bad line)
};

struct DsxCommand {
    std::string text;
    int line_speed = 0;  // what the program had set when it arrived
};

class DsxInstrument : public Instrument {
public:
    explicit DsxInstrument(DsxConfig config);
    void on_bytes(Emulator& link, std::span<const uint8_t> bytes) override;

    std::vector<DsxCommand> commands() const;
    std::array<std::string, 5> pilot_lines() const;
    std::string telephone() const;

private:
    void on_command(Emulator& link, const std::string& command);

    DsxConfig config_;
    std::string pending_;
    mutable std::mutex mutex_;
    std::vector<DsxCommand> commands_;
};

}  // namespace zk::sim
