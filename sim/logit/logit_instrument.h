// A LogIt logger or Tracklogger on the far side of the line: answers $PMLR
// identification and the point count, sends its track as binary packets at
// the speed the track command names once the program has switched the line,
// resumes from a point after a restart command, erases, takes an owner name.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/served_flight.h"

namespace zk::sim {

struct LogitConfig {
    std::string model = "LOGIT";  // "TRACKLOGGER" for the Tracklogger
    std::string version = "2.10";
    std::string owner = "Test Pilot";
    std::string further = "1.05 GPS logger";
    bool wrong_ident_checksum = false;     // the identification goes out with a wrong checksum
    bool lower_case_checksums = false;     // checksum digits in lower case
    std::vector<ServedFix> track;

    // Faults, counted over the data packets of a transfer; each happens once.
    int corrupt_packet = -1;
    int skip_sequence_at = -1;
    int stall_before_packet = -1;
    int stall_ms = 3000;
    long hang_up_after_bytes = -1;
    bool silent = false;
};

class LogitInstrument : public LineInstrument {
public:
    explicit LogitInstrument(LogitConfig config);

    void on_line(Emulator& link, std::string_view line) override;

    std::vector<std::string> commands() const;
    std::vector<int> speeds_seen() const;  // line speed at each command and transfer
    std::string owner() const;
    std::size_t points() const;

private:
    void send_track(Emulator& link, int speed);
    void send_sentence(Emulator& link, std::string_view body, bool wrong_checksum);

    LogitConfig config_;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<int> speeds_;
    int restart_at_ = 0;  // the point a restart command asked for, 0 = none
};

}  // namespace zk::sim
