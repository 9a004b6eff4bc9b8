// Decoding what an Ascent sends: the identification answer, the track list
// records and the time and location records of a track log. Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/track_point.h"

namespace zk::ascent {

inline constexpr double kTenThousandthsToSemicircles = 19.88410785185;

struct Identification {
    uint8_t serial[4] = {};
    int hardware = 0;
    int software = 0;
    int sectors = 0;  // non-empty memory sectors
};

// An answer of at least 18 bytes starting with 2; false for anything else.
bool parse_identification(std::span<const uint8_t> answer, Identification& out);

struct ListedTrack {
    int id = 0;
    uint32_t start = 0;     // seconds since 1989-12-31
    uint32_t duration = 0;  // seconds
};

// The track list data: a 16-bit count, then 81-byte records (at most 100 kept).
// Returns the count announced (the records present may be fewer).
int parse_track_list(std::span<const uint8_t> data, std::vector<ListedTrack>& tracks);

// Semicircles of "degrees x 100 + minutes" and ten-thousandths of a minute.
int32_t coordinate(int degrees_minutes, int ten_thousandths, bool negative);

// Decodes a track log; nullptr on success, else the message.
const char* decode_track_log(std::span<const uint8_t> data, std::vector<TrackPoint>& points);

}  // namespace zk::ascent
