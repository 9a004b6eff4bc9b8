// One recorded position. The layout is fixed: seven 32-bit words, as the
// binary track formats and the instrument protocols deliver them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk {

inline constexpr int32_t kSegmentStart = 1;  // bit 0 of TrackPoint::flags
// Bit 1: the recorder had no altitude for this position (an IGC fix marked
// 'V' with a GNSS altitude of 0); height statistics leave it out.
inline constexpr int32_t kAltitudeMissing = 2;

struct TrackPoint {
    int32_t flags = 0;              // bit 0: this position starts a new segment
    uint32_t time = 0;              // seconds since 1989-12-31 00:00:00
    int32_t latitude = 0;           // semicircles, north positive
    int32_t longitude = 0;          // semicircles, east positive
    int32_t gps_altitude = 0;       // GNSS altitude [dm]
    int32_t pressure_altitude = 0;  // barometric altitude [m]
    float depth = 0.0F;             // instrument depth value, 0 when none

    bool segment_start() const { return (flags & kSegmentStart) != 0; }
    bool operator==(const TrackPoint&) const = default;
};

static_assert(sizeof(TrackPoint) == 28, "TrackPoint must stay seven 32-bit words");
static_assert(offsetof(TrackPoint, time) == 4);
static_assert(offsetof(TrackPoint, latitude) == 8);
static_assert(offsetof(TrackPoint, longitude) == 12);
static_assert(offsetof(TrackPoint, gps_altitude) == 16);
static_assert(offsetof(TrackPoint, pressure_altitude) == 20);
static_assert(offsetof(TrackPoint, depth) == 24);

// GNSS altitude [dm] to whole metres, rounded half away from zero.
constexpr int32_t decimetres_to_metres(int32_t dm) {
    return dm >= 0 ? (dm + 5) / 10 : -((5 - dm) / 10);
}

}  // namespace zk
