// The Graviter track memory as the "y" command dumps it: the check of the dump
// and the decoding of its chain of track blocks. The buffer index of each
// image byte equals its memory address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/model/track_point.h"

namespace zk::graviter {

inline constexpr std::size_t kDumpBufferSize = 140000;
inline constexpr std::size_t kDumpFirstIndex = 1696;  // where the received "y" goes
inline constexpr uint32_t kFirstPointerAddress = 1697;
inline constexpr uint32_t kRingStart = 1700;
inline constexpr uint32_t kRingEnd = 131071;  // inclusive; reading on continues at kRingStart
inline constexpr uint32_t kEndOfChain = 0xFFFFFF;

// A chain that comes back to a block already decoded; the instrument's own
// codes leave 19 free.
inline constexpr int kChainLoopCode = 19;
inline constexpr int kOutOfMemoryCode = 99;

struct BlockStart {
    int year = 0;  // full year
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// 0 when the dump of received bytes (stored from kDumpFirstIndex on) is whole,
// else its format code: 1 too short, 2 framing, 3 checksum.
int check_dump(std::span<const uint8_t> buffer, std::size_t received);

// Decodes the chain of blocks into points. no_positions is called for each
// track block that gave no point. Returns 0, or a format code (4, 10..18,
// 20..37, kChainLoopCode).
int decode_memory(std::span<const uint8_t> buffer, std::vector<TrackPoint>& points,
                  const std::function<void(const BlockStart&)>& no_positions);

}  // namespace zk::graviter
