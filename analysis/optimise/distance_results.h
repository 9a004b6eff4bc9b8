// The greatest courses found in one track. Distances are ellipsoidal metres,
// indices point into the analysed position array.
#pragma once

#include <array>
#include <cstdint>

namespace zk {

// A path over 2 to 5 positions in time order; only the first `count` points
// and `count - 1` legs are used.
struct FreeCourse {
    std::array<int32_t, 5> points{};
    std::array<double, 4> legs{};
    double total = 0.0;
    bool operator==(const FreeCourse&) const = default;
};

struct OutAndReturn {
    int32_t start = 0;
    int32_t turn = 0;
    int32_t finish = 0;
    double out_leg = 0.0;   // start to turn point
    double gap = 0.0;       // start to finish
    double distance = 0.0;  // 2 x out leg - gap
    bool operator==(const OutAndReturn&) const = default;
};

struct Triangle {
    int32_t start = 0;
    std::array<int32_t, 3> turns{};
    int32_t finish = 0;
    std::array<double, 3> legs{};  // 1-2, 2-3, 3-1
    double gap = 0.0;              // start to finish
    double distance = 0.0;         // sum of legs - gap
    bool operator==(const Triangle&) const = default;
};

struct DistanceResults {
    FreeCourse two_points;
    FreeCourse three_points;
    FreeCourse four_points;
    FreeCourse five_points;
    OutAndReturn out_and_return;  // all zero when disabled or nothing qualifies
    Triangle flat_triangle;
    Triangle fai_triangle;
    bool operator==(const DistanceResults&) const = default;
};

}  // namespace zk
