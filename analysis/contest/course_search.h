// The exact best course of one kind over a track, by branch and bound on
// boxes of consecutive fixes; every candidate that could still win is
// measured with Vincenty's formula. Free courses whose tuples will not part
// (long straight glides) are handed to the search by layers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/geodesy/units.h"

namespace zk::contest {

// How a loop course closes: allowed when the closing distance is at most
// max(minimum, fraction x length); the closing distance is taken off the
// length when `deduct` is set and it exceeds `free`.
struct ClosingRule {
    double fraction = 0;
    double minimum_m = 0;
    double free_m = 0;
    bool deduct = true;
    double allowed(double length) const { return minimum_m > fraction * length ? minimum_m : fraction * length; }
    double deduction(double closing) const { return deduct && closing > free_m ? closing : 0.0; }
};

enum class CourseShape {
    Free,          // `points` fixes in time order, the sum of the legs
    Triangle,      // three turnpoints, the perimeter, closed by a pair around them
    OutAndReturn,  // two turnpoints, twice their distance, closed by a pair around them
};

struct CourseSpec {
    CourseShape shape = CourseShape::Free;
    int points = 5;     // free courses: 2 to 5 (start, turnpoints, finish)
    bool fai = false;   // triangles: every leg at least 28% of the perimeter
    ClosingRule closing;
};

// A course: `fixes` in time order (indices into the searched positions);
// value = length - deduction, in metres.
struct CourseHit {
    bool found = false;
    double value = 0;
    double length = 0;
    int count = 0;
    std::array<int32_t, 5> fixes{};
    double closing = 0;
    int32_t closing_from = 0;
    int32_t closing_to = 0;
};

// Every course of `stricter` is a course of `looser` of the same value: the
// same loop shape, closed by the same or a looser rule with the same deduction.
bool includes(const CourseSpec& looser, const CourseSpec& stricter);

class FixTree;
class ClosingFinder;

// What every search over one track shares: the tree of its fixes, the
// closing distances found so far, and a sample of every few fixes whose best
// course gives the first value to beat. The positions must outlive it.
class ContestTrack {
public:
    explicit ContestTrack(std::span<const GeoPosition> positions);
    ~ContestTrack();
    ContestTrack(const ContestTrack&) = delete;
    ContestTrack& operator=(const ContestTrack&) = delete;

    // See search_course. Free courses and loop courses may be searched on
    // two threads at once; loop courses share the closing distances, so they
    // take turns.
    CourseHit search(const CourseSpec& spec, const std::atomic<bool>* halt, bool& halted);
    // Whether the best course found under a spec that includes `spec` is a
    // course of `spec`: then it is the best of `spec` as well.
    bool qualifies(const CourseSpec& spec, const CourseHit& hit) const;

private:
    CourseHit search_tuples(const CourseSpec& spec, const std::atomic<bool>* halt, bool& halted, uint32_t step_limit,
                            bool& gave_up);
    CourseHit free_by_layers(int points, double at_least, const std::atomic<bool>* halt, bool& halted);
    ClosingFinder& closing();
    ContestTrack* coarse();

    std::span<const GeoPosition> positions_;
    std::unique_ptr<FixTree> tree_;
    std::unique_ptr<ClosingFinder> closing_;
    std::vector<GeoPosition> sample_;
    std::unique_ptr<ContestTrack> coarse_;
    std::once_flag coarse_made_;
};

// The best course: greatest value; on equal values the earliest fixes
// (compared in order); a loop's closing pair is the closest one, the
// earliest on equal distances. Free courses may repeat a fix (fewer
// turnpoints). `halted` tells when `halt` cut the search short.
CourseHit search_course(std::span<const GeoPosition> positions, const CourseSpec& spec,
                        const std::atomic<bool>* halt, bool& halted);

}  // namespace zk::contest
