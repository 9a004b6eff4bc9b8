// The courses of an OLC claim and the rule that picks the best one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zk {

inline constexpr double kFreeDistancePointsPerMetre = 0.0015;
inline constexpr double kFreeTrianglePointsPerMetre = 0.00175;
inline constexpr double kFaiTrianglePointsPerMetre = 0.002;

struct OlcFreeDistance {
    bool found = false;
    std::array<int32_t, 5> points{};  // A to E
    std::array<double, 4> legs{};
    double total = 0.0;
    double score = 0.0;
};

struct OlcTriangle {
    bool found = false;
    std::array<int32_t, 3> turns{};  // A, B, C
    int32_t start = 0;               // D
    int32_t finish = 0;              // E
    std::array<double, 3> legs{};    // AB, BC, CA
    double perimeter = 0.0;
    double gap = 0.0;                // DE
    double score = 0.0;
};

struct OlcOutAndReturn {
    bool found = false;
    std::array<int32_t, 3> points{};  // A, B, C
    std::array<double, 2> legs{};     // AB, BC
    double closing = 0.0;             // AC
};

struct OlcGreatestDistance {
    std::array<int32_t, 2> points{};
    double distance = 0.0;
};

enum class OlcCourseKind { kFreeDistance, kFreeTriangle, kFaiTriangle };

struct OlcResults {
    OlcGreatestDistance greatest;
    OlcFreeDistance free_distance;
    OlcOutAndReturn out_and_return;
    OlcTriangle free_triangle;
    OlcTriangle fai_triangle;
    OlcCourseKind best = OlcCourseKind::kFaiTriangle;
    std::array<int32_t, 5> claim{};  // start, three turn points, finish
};

// Equal points favour the triangle, and then the FAI triangle.
OlcCourseKind best_olc_course(double free_distance, double free_triangle, double fai_triangle);
// "Best result is ... with %.2f points".
std::string olc_final_text(const OlcResults& results);
// Fills results.best and results.claim from the three courses.
void choose_olc_claim(OlcResults& results);

}  // namespace zk
