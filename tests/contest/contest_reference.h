// The plain reference for the contest scorer: every course measured, on
// tracks of a few hundred fixes at most.
#pragma once

#include <span>

#include "analysis/contest/contest_score.h"
#include "analysis/contest/course_search.h"
#include "core/geodesy/units.h"

namespace zk::testing {

// Every tuple of fixes in time order (free courses up to a few dozen fixes).
contest::CourseHit exhaustive_course(std::span<const GeoPosition> positions, const contest::CourseSpec& spec);
// Free courses by dynamic programming over all fixes (a few hundred).
contest::CourseHit free_course_by_table(std::span<const GeoPosition> positions, int points);
// score_flight's result by the reference, on every fix as given.
ContestScores reference_scores(std::span<const TrackPoint> fixes, ContestRules rules, bool free_by_table);

}  // namespace zk::testing
