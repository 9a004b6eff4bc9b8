// The CTR (airspace) record and the application-wide CTR list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

inline constexpr std::size_t kCtrTextMax = 50;   // name, floor and ceiling texts [bytes]
inline constexpr std::size_t kCtrClassMax = 10;  // class text [bytes]
inline constexpr int32_t kCtrDefaultWarningDistance = 200;  // metres

enum CtrSegmentKind : int32_t {
    kCtrPoint = 0,       // DP
    kCtrArcByEnds = 1,   // DB
    kCtrArcByAngles = 2, // DA
    kCtrCircle = 3,      // DC
};

// One element of an outline. Degrees, north and east positive.
struct CtrSegment {
    int32_t kind = kCtrPoint;
    double latitude = 0.0;   // the point, or the centre of the other kinds
    double longitude = 0.0;
    int32_t radius = 0;      // metres (arc by angles, circle)
    double start_bearing = 0.0;  // degrees clockwise from north (arc by angles)
    double end_bearing = 0.0;
    double start_latitude = 0.0, start_longitude = 0.0;  // arc by end points
    double end_latitude = 0.0, end_longitude = 0.0;
    char direction = '+';    // '+' clockwise (both arc kinds)
};

struct Ctr {
    std::string name;          // at most kCtrTextMax bytes
    std::string ceiling_text;  // at most kCtrTextMax bytes
    std::string floor_text;    // at most kCtrTextMax bytes
    std::string class_text;    // at most kCtrClassMax bytes
    int32_t class_code = 0;    // 0..12
    int32_t start_line = 0;    // line of the AN or AC record that opened it
    bool selected = false;
    int32_t warning_distance = kCtrDefaultWarningDistance;  // metres
    int32_t floor_value = 0;
    int32_t ceiling_value = 0;
    std::vector<CtrSegment> segments;  // file order
};

struct CtrList {
    std::vector<Ctr> items;

    int32_t count() const { return static_cast<int32_t>(items.size()); }
    bool empty() const { return items.empty(); }
};

}  // namespace zk
