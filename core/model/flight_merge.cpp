/*
 * Appends or prepends one flight's points when its time range and the merged range do not overlap,
 * moving the flight rather than copying it.
 */
#include "core/model/flight_merge.h"

#include <utility>

namespace zk {

bool merge_flight(std::vector<TrackPoint>& merged, std::vector<TrackPoint>&& flight, bool keep_joint_marks) {
    if (flight.empty()) return true;
    if (merged.empty()) {
        merged = std::move(flight);
        return true;
    }
    // The comparison is strict, so a flight starting at the merged track's last time counts as
    // overlapping and is refused.
    if (merged.back().time < flight.front().time) {
        if (!keep_joint_marks) flight.front().flags = 0;
        merged.insert(merged.end(), flight.begin(), flight.end());
        return true;
    }
    if (flight.back().time < merged.front().time) {
        if (!keep_joint_marks) merged.front().flags = 0;
        flight.insert(flight.end(), merged.begin(), merged.end());
        merged = std::move(flight);
        return true;
    }
    return false;
}

}  // namespace zk
