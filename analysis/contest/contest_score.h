// What a flight scores in the online cross-country contests, computed
// exactly on every fix of the track.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

enum class ContestRules { XContest, Ffvl, XcLeague };

// "xcontest", "ffvl", "xcleague" (any case) -> rules; false for anything else.
bool parse_contest_rules(std::string_view text, ContestRules& out);
const char* contest_rules_name(ContestRules rules);  // "XContest", "FFVL", "XCLeague"

struct ContestPoint {
    size_t index = 0;  // into the scored fixes
    uint32_t time = 0;
    int32_t latitude = 0;   // semicircles
    int32_t longitude = 0;  // semicircles
};

struct ContestCourse {
    std::string type;  // e.g. "free flight", "FAI triangle", "closed FAI triangle", "out-and-return"
    bool found = false;
    double score = 0;     // km, rounded to 2 decimals
    double distance = 0;  // km: legs (free) or perimeter (triangle) or 2x turnpoint distance
    double multiplier = 1;
    std::vector<ContestPoint> points;  // start?, turnpoints, finish? in time order
    std::optional<std::pair<ContestPoint, ContestPoint>> closing;  // triangles, out-and-return
    double closing_distance = 0;  // km, between the closing points
};

struct ContestScores {
    ContestRules rules = ContestRules::XContest;
    std::vector<ContestCourse> courses;  // one entry per type of the rule set, in a fixed order
    bool complete = true;                // false when the search was halted
};

// halt (may be null) stops the search early; the result is then marked incomplete.
ContestScores score_flight(std::span<const TrackPoint> fixes, ContestRules rules,
                           const std::atomic<bool>* halt = nullptr);
std::string contest_scores_json(const ContestScores& scores);
// One line per course, e.g. "FAI triangle: 123.45 points (88.18 km x 1.4), closed within 3.1 km".
std::string contest_scores_text(const ContestScores& scores);
// One course without its type, e.g. "123.45 points (88.18 km x 1.4), closed within 3.1 km", or "none".
std::string contest_course_text(const ContestCourse& course);
// The colour that draws the course types of report order `type_index`, the
// same in the track view and the logbook file.
struct ContestColour {
    uint8_t red, green, blue;
};
ContestColour contest_course_colour(size_t type_index);
// The lines that draw a course: its points in order (a triangle closed back
// to its first turnpoint), then the closing pair where it has one.
std::vector<std::vector<ContestPoint>> contest_course_lines(const ContestCourse& course);

}  // namespace zk
