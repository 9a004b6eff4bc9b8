// The best free course by layers: for every fix the longest path of k legs
// that ends there, each found by branch and bound over the fixes before it.
// Exact like the tuple search, and far quicker on long straight glides, where
// a great many courses are nearly as long as the best.
#pragma once

#include <atomic>

#include "analysis/contest/contest_geometry.h"
#include "analysis/contest/course_search.h"

namespace zk::contest {

// points: 2 to 5 fixes (start, turnpoints, finish). Greatest length; on
// equal lengths the earliest fixes, compared in order. at_least: the
// length of some course of the track (it prunes the last leg), or 0.
CourseHit free_course_by_layers(const FixTree& tree, int points, double at_least, const std::atomic<bool>* halt,
                                bool& halted);

}  // namespace zk::contest
