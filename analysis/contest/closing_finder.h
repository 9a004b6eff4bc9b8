// The closing distance of a course: the smallest distance between a fix up to
// its first turnpoint and a fix from its last turnpoint on.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/contest/contest_geometry.h"

namespace zk::contest {

// A measured pair of fixes around the turnpoints: the closing distance is at
// most its distance.
struct ClosingWitness {
    double distance = 0;
    int32_t from = -1;  // -1: none known
    int32_t to = -1;
    bool reaches(int32_t first, int32_t last) const { return from >= 0 && from <= first && to >= last; }
};

struct ClosingPair {
    bool found = false;  // false: no pair within the cutoff
    double distance = 0;
    int32_t from = 0;
    int32_t to = 0;
};

class ClosingFinder {
public:
    explicit ClosingFinder(const FixTree& tree);

    // Never above the closing distance of any course whose first turnpoint
    // is at most `first` and whose last is at least `last`.
    double lower_bound(int32_t first, int32_t last) const;

    // Like lower_bound but tighter: a short search among the fixes, then the
    // smallest bound it left open (the exact distance when it got there).
    // Asked again while it cannot tell whether the pair closes within
    // `allowed`, it searches twice as long: the courses that never close
    // are told apart, and the ones that close easily cost no more. No search
    // at all when the two fixes themselves close within `allowed` and
    // `settled` (a distance below which the caller needs no better bound).
    // `witness` gets the closest pair measured so far.
    double close_lower_bound(int32_t first, int32_t last, double allowed, double settled, ClosingWitness& witness);

    // The closest pair (from <= first, to >= last); on equal distances the
    // earliest `from`, then the earliest `to`. Only pairs within cutoff count.
    ClosingPair closest(int32_t first, int32_t last, double cutoff);

private:
    // Stops after `budget` steps with `least` set to the smallest open bound.
    // `witness` gets the closest pair measured on the way, if closer.
    ClosingPair search(int32_t first, int32_t last, double cutoff, int32_t budget, double& least,
                       ClosingWitness& witness) const;

    struct Known {
        ClosingPair pair;
        double searched = 0;  // cutoff of the search that found nothing
    };
    const FixTree& tree_;
    int32_t block_ = 1;
    int32_t blocks_ = 0;
    std::vector<double> prefix_suffix_min_;  // [p * blocks_ + q]: blocks <= p against blocks >= q
    std::unordered_map<uint64_t, Known> known_;
    struct Open {
        double least = 0;
        ClosingWitness witness;
        int32_t budget = 0;
        bool searched = false;
    };
    std::unordered_map<uint64_t, Open> open_;  // searches cut short
};

}  // namespace zk::contest
