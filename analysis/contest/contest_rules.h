// The course types of every rule set and how each is measured.
#pragma once

#include <vector>

#include "analysis/contest/contest_score.h"
#include "analysis/contest/course_search.h"

namespace zk::contest {

struct CourseType {
    const char* name;
    double multiplier;
    CourseSpec spec;
};

// The course types of a rule set in the order they are reported.
std::vector<CourseType> course_types(ContestRules rules);

}  // namespace zk::contest
