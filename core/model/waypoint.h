// Waypoint record and the application-wide waypoint list.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

inline constexpr std::size_t kWaypointIdMax = 6;
inline constexpr std::size_t kWaypointCommentMax = 40;
// Every waypoint reader refuses a height beyond this many metres either way,
// so that whatever one format read, every writer's file reads back.
inline constexpr double kWaypointAltitudeLimit = 1e6;

// 68 bytes, the record the waypoint protocols and binary files carry.
struct Waypoint {
    int32_t latitude = 0;   // semicircles
    int32_t longitude = 0;  // semicircles
    int32_t altitude = 0;   // metres
    char id[kWaypointIdMax + 1] = {};
    char comment[kWaypointCommentMax + 1] = {};
    uint32_t time = 0;  // creation time, seconds since 1989-12-31
    int32_t type = 0;   // 0 point, 1 airfield

    std::string_view id_text() const { return {id, ::strnlen(id, sizeof id)}; }
    std::string_view comment_text() const { return {comment, ::strnlen(comment, sizeof comment)}; }
    // Texts longer than the field are cut.
    void set_id(std::string_view text) { copy_cut(id, sizeof id, text); }
    void set_comment(std::string_view text) { copy_cut(comment, sizeof comment, text); }

private:
    static void copy_cut(char* field, std::size_t size, std::string_view text) {
        const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memset(field, 0, size);
        std::memcpy(field, text.data(), n);
    }
};

static_assert(sizeof(Waypoint) == 68, "Waypoint must stay 68 bytes");

struct WaypointList {
    std::vector<Waypoint> items;

    int32_t count() const { return static_cast<int32_t>(items.size()); }
    bool empty() const { return items.empty(); }
};

}  // namespace zk
