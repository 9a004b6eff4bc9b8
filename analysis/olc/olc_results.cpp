/*
 * Picks the best-scoring of free distance, free triangle and FAI triangle. It copies that course's
 * five positions into the claim in start, turns, finish order, and formats the final message.
 */
#include "analysis/olc/olc_results.h"

#include <cstdio>

namespace zk {

OlcCourseKind best_olc_course(double free_distance, double free_triangle, double fai_triangle) {
    // Ties go to the triangles. Example: scores 12, 10 and 12 give the FAI triangle, and 10, 12
    // and 12 also give the FAI triangle.
    if (free_distance > free_triangle) {
        return free_distance > fai_triangle ? OlcCourseKind::kFreeDistance : OlcCourseKind::kFaiTriangle;
    }
    return free_triangle > fai_triangle ? OlcCourseKind::kFreeTriangle : OlcCourseKind::kFaiTriangle;
}

void choose_olc_claim(OlcResults& r) {
    r.best = best_olc_course(r.free_distance.score, r.free_triangle.score, r.fai_triangle.score);
    if (r.best == OlcCourseKind::kFreeDistance) {
        r.claim = r.free_distance.points;
        return;
    }
    const OlcTriangle& t = r.best == OlcCourseKind::kFreeTriangle ? r.free_triangle : r.fai_triangle;
    // The triangle claim is ordered start D, turns A, B, C, then finish E, matching the free
    // distance order.
    r.claim = {t.start, t.turns[0], t.turns[1], t.turns[2], t.finish};
}

std::string olc_final_text(const OlcResults& r) {
    char text[80];
    switch (r.best) {
        case OlcCourseKind::kFreeDistance:
            std::snprintf(text, sizeof text, "Best result is free distance with %.2f points", r.free_distance.score);
            break;
        case OlcCourseKind::kFreeTriangle:
            std::snprintf(text, sizeof text, "Best result is free triangle with %.2f points", r.free_triangle.score);
            break;
        case OlcCourseKind::kFaiTriangle:
            std::snprintf(text, sizeof text, "Best result is FAI triangle with %.2f points", r.fai_triangle.score);
            break;
    }
    return text;
}

}  // namespace zk
