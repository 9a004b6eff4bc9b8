// A Leonardo Pro on the far side of the line: identification, flight list,
// memory reads of its flight and waypoint pages, and memory writes of
// waypoint pages. Flights are stored as 23-byte position records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emulator.h"
#include "sim/igc_degree_fixes.h"

namespace zk::sim {

struct LeonardoConfig {
    std::vector<std::vector<DegreeFix>> flights;  // stored one after another
    uint32_t first_address = 0x050000;         // page << 16 | offset of the first record
    // Faults.
    bool bad_checksum = false;     // every memory answer of flight memory
    int corrupt_page = -1;         // answers for this flight page lose a hexadecimal digit
    int stall_ms = 0;              // before the fifth flight memory answer
    long hang_up_after_bytes = -1; // counted from the first flight memory answer
    bool silent = false;
};

struct LeonardoWaypoint {
    std::string id;
    std::string name;
    double latitude = 0;   // degrees
    double longitude = 0;
    int altitude = 0;
    bool airfield = false;
};

class LeonardoInstrument : public LineInstrument {
public:
    explicit LeonardoInstrument(LeonardoConfig config);
    void on_line(Emulator& link, std::string_view line) override;

    // Waypoint slots (0..185) of the user (false) or competition (true) pages.
    void store_waypoint(bool competition, int slot, const LeonardoWaypoint& waypoint);
    // The filled slots in slot order.
    std::vector<LeonardoWaypoint> waypoints(bool competition) const;
    int memory_writes() const;

private:
    using Page = std::array<uint8_t, 4096>;
    Page& page(int kind, int number);

    LeonardoConfig config_;
    mutable std::mutex mutex_;
    std::map<int, Page> pages_;  // kind * 256 + page
    std::string flight_list_;
    int flight_answers_ = 0;
    int writes_ = 0;
};

}  // namespace zk::sim
