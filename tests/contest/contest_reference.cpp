/*
 * Brute-force reference scorer for contest courses, used to check the real scorer on small tracks.
 * A Table holds every fix-to-fix distance. closing_table turns that into, for each pair of
 * turnpoints, the nearest closing pair that starts no later and ends no earlier. exhaustive_course
 * tries every turnpoint tuple in time order, and keep retains the first highest value;
 * free_course_by_table finds free courses by dynamic programming instead. reference_scores drops
 * fixes with impossible latitudes, runs one search per course type from course_types and maps the
 * chosen positions back to indices of the given fixes.
 */
#include "tests/contest/contest_reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "analysis/contest/contest_geometry.h"
#include "analysis/contest/contest_rules.h"

namespace zk::testing {

namespace {

using contest::CourseHit;
using contest::CourseShape;
using contest::CourseSpec;

// Only the upper triangle is filled, by n(n+1)/2 calls to fix_distance; the lower half stays zero
// and at() reads it mirrored, so n fixes take n*n doubles.
struct Table {
    explicit Table(std::span<const GeoPosition> p) : n(p.size()), d(n * n, 0.0) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i; j < n; ++j) d[i * n + j] = contest::fix_distance(p[i], p[j]);
        }
    }
    double at(size_t i, size_t j) const { return i <= j ? d[i * n + j] : d[j * n + i]; }
    size_t n;
    std::vector<double> d;
};

// Closest pair (i <= a, j >= c) for every a <= c, the earliest on equal distances.
struct Closing {
    double distance;
    int32_t from;
    int32_t to;
    bool operator<(const Closing& o) const { return std::tie(distance, from, to) < std::tie(o.distance, o.from, o.to); }
};

// Fills c[a*n+e] for a <= e as a running minimum of three candidates: the pair (a,e) itself, the
// best with the start one fix earlier, and the best with the end one fix later. Together these
// cover all i <= a and j >= e. a runs up and e runs down, so both neighbours are already filled
// when read. Entries with e < a stay zero. Ties go to the smaller from, then the smaller to,
// through operator<.
std::vector<Closing> closing_table(const Table& t) {
    const size_t n = t.n;
    std::vector<Closing> c(n * n, Closing{0, 0, 0});
    for (size_t a = 0; a < n; ++a) {
        for (size_t e = n; e-- > a;) {
            Closing best{t.at(a, e), static_cast<int32_t>(a), static_cast<int32_t>(e)};
            if (a > 0) best = std::min(best, c[(a - 1) * n + e]);
            if (e + 1 < n) best = std::min(best, c[a * n + e + 1]);
            c[a * n + e] = best;
        }
    }
    return c;
}

// Before anything is found the bar is 0.0, so a course whose value is zero or negative is never
// reported.
void keep(CourseHit& best, const CourseHit& hit) {
    // Candidates come in time order: only a greater value wins.
    if (hit.value > (best.found ? best.value : 0.0)) best = hit;
}

}  // namespace

// Builds the table once, then either enumerates free tuples or, for closed shapes, every a <= b
// (out-and-return) or a <= b <= c (triangle), each scored by close.
CourseHit exhaustive_course(std::span<const GeoPosition> positions, const CourseSpec& spec) {
    const Table t(positions);
    const auto n = static_cast<int32_t>(t.n);
    CourseHit best;
    // Repeats are allowed, so a repeated fix adds a zero-length leg and shorter courses are
    // covered too. For example, 3 points over 4 fixes give 20 tuples; only five indices fit in
    // fixes.
    if (spec.shape == CourseShape::Free) {
        const int count = spec.points;
        std::array<int32_t, 5> f{};
        // Every non-decreasing tuple, in lexicographic order.
        auto walk = [&](auto&& self, int k, int32_t from) -> void {
            if (k == count) {
                CourseHit hit;
                hit.count = count;
                hit.fixes = f;
                double sum = 0.0;
                for (int m = 0; m + 1 < count; ++m) sum += t.at(static_cast<size_t>(f[static_cast<size_t>(m)]), static_cast<size_t>(f[static_cast<size_t>(m) + 1]));
                hit.value = hit.length = sum;
                hit.found = true;
                keep(best, hit);
                return;
            }
            for (int32_t i = from; i < n; ++i) {
                f[static_cast<size_t>(k)] = i;
                self(self, k + 1, i);
            }
        };
        walk(walk, 0, 0);
        return best;
    }
    const std::vector<Closing> closing = closing_table(t);
    // Looks up the nearest pair with its start at or before first and its end at or after last.
    // The hit is rejected when that distance exceeds spec.closing.allowed for the course length;
    // otherwise it scores as length minus the closing deduction.
    auto close = [&](CourseHit& hit, int32_t first, int32_t last) {
        const Closing& c = closing[static_cast<size_t>(first) * t.n + static_cast<size_t>(last)];
        if (c.distance > spec.closing.allowed(hit.length)) return false;
        hit.closing = c.distance;
        hit.closing_from = c.from;
        hit.closing_to = c.to;
        hit.value = hit.length - spec.closing.deduction(c.distance);
        hit.found = true;
        return true;
    };
    for (int32_t a = 0; a < n; ++a) {
        for (int32_t b = a; b < n; ++b) {
            if (spec.shape == CourseShape::OutAndReturn) {
                CourseHit hit;
                hit.count = 2;
                hit.fixes = {a, b};
                // The course runs out to b and back, so it counts twice the a-to-b distance.
                hit.length = 2.0 * t.at(static_cast<size_t>(a), static_cast<size_t>(b));
                if (close(hit, a, b)) keep(best, hit);
                continue;
            }
            for (int32_t c = b; c < n; ++c) {
                const double ab = t.at(static_cast<size_t>(a), static_cast<size_t>(b));
                const double bc = t.at(static_cast<size_t>(b), static_cast<size_t>(c));
                const double ca = t.at(static_cast<size_t>(a), static_cast<size_t>(c));
                CourseHit hit;
                hit.count = 3;
                hit.fixes = {a, b, c};
                hit.length = ab + bc + ca;
                // FAI rule: every side must be at least 28% of the perimeter. Sides of 10, 10 and
                // 3 km give 23 km, and 3 < 0.28 * 23 = 6.44, so that triangle is skipped.
                if (spec.fai && std::min({ab, bc, ca}) < 0.28 * hit.length) continue;
                if (close(hit, a, c)) keep(best, hit);
            }
        }
    }
    return best;
}

// layer[j] holds the best path of k+1 fixes in time order ending at fix j. Each step extends it
// from every i <= j, so the search costs about points*n*n/2 distance reads. On equal values the
// lexicographically smaller fix array is kept; positions not yet set stay zero in every path.
CourseHit free_course_by_table(std::span<const GeoPosition> positions, int points) {
    const Table t(positions);
    const size_t n = t.n;
    struct Path {
        double value = 0;
        std::array<int32_t, 5> fixes{};
    };
    std::vector<Path> layer(n);
    for (size_t j = 0; j < n; ++j) layer[j].fixes[0] = static_cast<int32_t>(j);
    for (int k = 1; k < points; ++k) {
        std::vector<Path> next(n);
        for (size_t j = 0; j < n; ++j) {
            bool have = false;
            for (size_t i = 0; i <= j; ++i) {
                const double v = layer[i].value + t.at(i, j);
                // The prefixes end at different fixes: compare them as they are.
                if (!have || v > next[j].value ||
                    (v == next[j].value && layer[i].fixes < next[j].fixes)) {
                    next[j] = layer[i];
                    next[j].value = v;
                    next[j].fixes[static_cast<size_t>(k)] = static_cast<int32_t>(j);
                    have = true;
                }
            }
        }
        layer = std::move(next);
    }
    CourseHit best;
    for (size_t j = 0; j < n; ++j) {
        // Only a positive total counts, so points == 1 or a track whose fixes all coincide gives
        // no hit.
        if (layer[j].value > 0 && (!best.found || layer[j].value > best.value ||
                                   (layer[j].value == best.value && layer[j].fixes < best.fixes))) {
            best.found = true;
            best.value = best.length = layer[j].value;
            best.fixes = layer[j].fixes;
            best.count = points;
        }
    }
    return best;
}

ContestScores reference_scores(std::span<const TrackPoint> fixes, ContestRules rules, bool free_by_table) {
    std::vector<GeoPosition> positions;
    std::vector<size_t> index;
    for (size_t i = 0; i < fixes.size(); ++i) {
        // Latitudes beyond 2^30 semicircles (past 90 degrees) are dropped. index keeps each
        // remaining position's original fix index so the hit can be mapped back.
        if (std::abs(fixes[i].latitude) > (1 << 30)) continue;
        positions.push_back(semicircles_to_radians(fixes[i].latitude, fixes[i].longitude));
        index.push_back(i);
    }
    ContestScores scores;
    scores.rules = rules;
    for (const contest::CourseType& type : contest::course_types(rules)) {
        // free_by_table switches free shapes to the dynamic programming search, which handles far
        // more fixes than enumeration.
        const CourseHit hit = free_by_table && type.spec.shape == CourseShape::Free
                                  ? free_course_by_table(positions, type.spec.points)
                                  : exhaustive_course(positions, type.spec);
        ContestCourse course;
        course.type = type.name;
        course.multiplier = type.multiplier;
        if (hit.found) {
            course.found = true;
            // Metres become rounded hundredths: a value of 12345.6 with multiplier 1.5 gives
            // 18.5184, stored as 18.52, and that length gives a distance of 12.35.
            course.score = std::round(hit.value * type.multiplier / 1000.0 * 100.0) / 100.0;
            course.distance = std::round(hit.length / 1000.0 * 100.0) / 100.0;
            for (int k = 0; k < hit.count; ++k) {
                const size_t i = index[static_cast<size_t>(hit.fixes[static_cast<size_t>(k)])];
                // A fix repeated in consecutive tuple positions appears once in the point list.
                if (!course.points.empty() && course.points.back().index == i) continue;
                course.points.push_back({i, fixes[i].time, fixes[i].latitude, fixes[i].longitude});
            }
            if (type.spec.shape != CourseShape::Free) {
                const size_t from = index[static_cast<size_t>(hit.closing_from)];
                const size_t to = index[static_cast<size_t>(hit.closing_to)];
                course.closing = std::make_pair(ContestPoint{from, fixes[from].time, fixes[from].latitude, fixes[from].longitude},
                                                ContestPoint{to, fixes[to].time, fixes[to].latitude, fixes[to].longitude});
                // Converted to kilometres but, unlike score and distance, not rounded.
                course.closing_distance = hit.closing / 1000.0;
            }
        }
        scores.courses.push_back(std::move(course));
    }
    return scores;
}

}  // namespace zk::testing
