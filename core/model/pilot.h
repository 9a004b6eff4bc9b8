// The competition pilot list: who may fly, with the IDs that tie an
// instrument to a pilot. Application-wide, replaced as a whole when a new list
// is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zk {

inline constexpr std::size_t kPilotEntryNameMax = 80;    // characters
inline constexpr std::size_t kPilotDeviceMax = 50;       // bytes of one device text
inline constexpr std::size_t kPilotDeviceSlots = 4;
inline constexpr std::size_t kPilotListFirstRoom = 1000;

struct PilotEntry {
    std::string name;  // UTF-8, at most 80 characters
    int32_t civl_id = -1;
    int32_t comp_id = -1;
    // The owner tag of each instrument this pilot's IDs were uploaded to; empty when unused.
    std::array<std::string, kPilotDeviceSlots> devices{};
};

struct PilotList {
    std::vector<PilotEntry> entries;
    int32_t upload_pilot = -1;  // entry whose IDs the last ID upload carried, -1 none
    bool empty() const { return entries.empty(); }
    int32_t count() const { return static_cast<int32_t>(entries.size()); }
};

}  // namespace zk
