// $GPWPL waypoint sentences: what an MLR instrument repeats when it lists its
// waypoints, and what the program sends to store one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/waypoint.h"

namespace zk::mlr {

// Format errors of a listened sentence ("E302 Format error %").
inline constexpr int kBadIdCharacter = 100;  // "E305 Bad waypoint ID character"
inline constexpr int kMissingId = 101;       // "E306 Missing waypoint ID"

// Collects "$GPWPL," sentences byte by byte.
class GpwplListener {
public:
    // 0 more bytes wanted; 1 a waypoint is complete (waypoint()); a negative
    // value: minus the format error (1 latitude too large, 2 bad latitude
    // character, 4 bad latitude hemisphere, 5 missing field, 6 longitude too
    // large, 7 bad longitude character, 9 bad longitude hemisphere, 17 and 18
    // bad checksum digit, 19 no CR, 20 checksum mismatch, 21 no LF), or
    // kBadIdCharacter / kMissingId, negated.
    int feed(uint8_t byte);
    const Waypoint& waypoint() const { return waypoint_; }

private:
    int finish();

    std::string text_;  // from the '$'
    bool collecting_ = false;
    Waypoint waypoint_;
};

// The upload sentence with checksum and CR LF.
std::string gpwpl_upload_sentence(const Waypoint& waypoint);

}  // namespace zk::mlr
