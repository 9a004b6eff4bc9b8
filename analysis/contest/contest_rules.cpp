#include "analysis/contest/contest_rules.h"

#include <cctype>
#include <string>

namespace zk {

namespace contest {

namespace {

CourseSpec free_course(int points) {
    CourseSpec spec;
    spec.shape = CourseShape::Free;
    spec.points = points;
    return spec;
}

CourseSpec triangle(bool fai, ClosingRule closing) {
    CourseSpec spec;
    spec.shape = CourseShape::Triangle;
    spec.fai = fai;
    spec.closing = closing;
    return spec;
}

CourseSpec out_and_return(double closing_m) {
    CourseSpec spec;
    spec.shape = CourseShape::OutAndReturn;
    spec.closing = {0.0, closing_m, 0.0, false};
    return spec;
}

}  // namespace

// Where the rules leave it open, this follows what the contest servers do:
// a closing fix may be the turnpoint itself (up to the first turnpoint, from
// the last one on); a free course may use fewer turnpoints; the XCLeague FAI
// set counts every course at x1.0 and, closed within 800 m, deducts nothing;
// equal exact values go to the earliest course (its fixes compared in order).
std::vector<CourseType> course_types(ContestRules rules) {
    const ClosingRule xcontest_open{0.20, 0.0, 0.0, true};
    const ClosingRule xcontest_closed{0.05, 0.0, 0.0, true};
    const ClosingRule ffvl{0.05, 3000.0, 3000.0, true};
    const ClosingRule league{0.0, 800.0, 0.0, false};
    switch (rules) {
    case ContestRules::XContest:
        return {{"free flight", 1.0, free_course(5)},
                {"free triangle", 1.2, triangle(false, xcontest_open)},
                {"FAI triangle", 1.4, triangle(true, xcontest_open)},
                {"closed free triangle", 1.4, triangle(false, xcontest_closed)},
                {"closed FAI triangle", 1.6, triangle(true, xcontest_closed)}};
    case ContestRules::Ffvl:
        return {{"3-point distance", 1.0, free_course(5)},
                {"flat triangle", 1.2, triangle(false, ffvl)},
                {"FAI triangle", 1.4, triangle(true, ffvl)}};
    case ContestRules::XcLeague:
        return {{"out-and-return", 1.0, out_and_return(400.0)},
                {"open distance", 1.0, free_course(2)},
                {"free triangle", 1.0, triangle(false, league)},
                {"FAI triangle", 1.0, triangle(true, league)},
                {"FAI out-and-return", 1.0, out_and_return(800.0)}};
    }
    return {};
}

}  // namespace contest

bool parse_contest_rules(std::string_view text, ContestRules& out) {
    std::string lower;
    for (const char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "xcontest") {
        out = ContestRules::XContest;
    } else if (lower == "ffvl") {
        out = ContestRules::Ffvl;
    } else if (lower == "xcleague") {
        out = ContestRules::XcLeague;
    } else {
        return false;
    }
    return true;
}

const char* contest_rules_name(ContestRules rules) {
    switch (rules) {
    case ContestRules::XContest: return "XContest";
    case ContestRules::Ffvl: return "FFVL";
    case ContestRules::XcLeague: return "XCLeague";
    }
    return "";
}

}  // namespace zk
