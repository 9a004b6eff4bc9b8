/*
 * Scores a track under one rule set. It drops unusable and repeated fixes, searches every course
 * type of the set, and turns the hits into rounded scores, text, JSON and drawing lines. Types are
 * searched in search_order, so a type whose rule is included by an already searched looser type
 * can copy that result. Free courses are searched on a second thread while loop courses are
 * searched on the calling thread. Fix numbers from the search index the reduced position list and
 * are mapped back through Positions::index before they are reported.
 */
#include "analysis/contest/contest_score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <thread>
#include <tuple>

#include "analysis/contest/contest_rules.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"

namespace zk {

namespace {

constexpr int32_t kPoleSemicircles = 1 << 30;  // 90 degrees

// For example, 123.456 becomes 123.46.
double round_to_hundredths(double value) { return std::round(value * 100.0) / 100.0; }

// The fixes that take part: positions on the globe, and of a run of equal
// positions only the first (a later one never makes a better or earlier course).
struct Positions {
    std::vector<GeoPosition> radians;
    std::vector<size_t> index;  // into the scored fixes
};

// A fix is compared only with the last kept fix, so the sequence A A B A keeps A B A.
Positions usable_positions(std::span<const TrackPoint> fixes) {
    Positions out;
    out.radians.reserve(fixes.size());
    out.index.reserve(fixes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        const TrackPoint& p = fixes[i];
        if (p.latitude > kPoleSemicircles || p.latitude < -kPoleSemicircles) continue;
        if (!out.index.empty()) {
            const TrackPoint& last = fixes[out.index.back()];
            if (last.latitude == p.latitude && last.longitude == p.longitude) continue;
        }
        out.radians.push_back(semicircles_to_radians(p.latitude, p.longitude));
        out.index.push_back(i);
    }
    return out;
}

ContestPoint contest_point(std::span<const TrackPoint> fixes, size_t index) {
    const TrackPoint& p = fixes[index];
    return {index, p.time, p.latitude, p.longitude};
}

// UTC in ISO 8601 form.
std::string iso_time(uint32_t time) {
    const SystemTime t = date_from_timestamp(time);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
    return text;
}

std::string json_number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string json_point(const ContestPoint& p) {
    return "{\"index\":" + std::to_string(p.index) + ",\"time\":\"" + iso_time(p.time) +
           "\",\"latitude\":" + json_number(semicircles_to_degrees(p.latitude), 6) +
           ",\"longitude\":" + json_number(semicircles_to_degrees(p.longitude), 6) + "}";
}

// Writes points in the half-open range [from, to); an empty range gives "[]".
std::string json_points(const std::vector<ContestPoint>& points, size_t from, size_t to) {
    std::string out = "[";
    for (size_t i = from; i < to; ++i) {
        if (i > from) out += ",";
        out += json_point(points[i]);
    }
    return out + "]";
}

// Loop types with looser closing rules first, then those without the FAI
// condition: a type's search may then be spared by one that includes it.
std::vector<size_t> search_order(const std::vector<contest::CourseType>& types) {
    std::vector<size_t> order(types.size());
    for (size_t t = 0; t < order.size(); ++t) order[t] = t;
    // The key sorts larger closing fractions first, then larger minimum distances, then non-FAI
    // before FAI. The sort is stable, so tied types keep their report order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const contest::CourseSpec& x = types[a].spec;
        const contest::CourseSpec& y = types[b].spec;
        return std::tuple(-x.closing.fraction, -x.closing.minimum_m, x.fai) <
               std::tuple(-y.closing.fraction, -y.closing.minimum_m, y.fai);
    });
    return order;
}

}  // namespace

ContestScores score_flight(std::span<const TrackPoint> fixes, ContestRules rules, const std::atomic<bool>* halt) {
    ContestScores scores;
    scores.rules = rules;
    const Positions positions = usable_positions(fixes);
    contest::ContestTrack track(positions.radians);
    const std::vector<contest::CourseType> types = contest::course_types(rules);
    std::vector<contest::CourseHit> hits(types.size());
    // Each thread writes only its own types' entries. char elements, unlike vector<bool> bits, are
    // separate memory locations, so these writes do not race.
    std::vector<char> halted(types.size(), 0);
    const std::vector<size_t> order = search_order(types);
    // done holds only the types of the kind this call handles, so neither thread reads hits the
    // other thread writes.
    const auto search = [&](bool free) {
        std::vector<size_t> done;
        for (const size_t t : order) {
            if ((types[t].spec.shape == contest::CourseShape::Free) != free) continue;
            // The best course of a looser type, when it also meets this type's
            // rule, is this type's best too (and none there means none here):
            // the search is spared.
            const auto looser = std::find_if(done.begin(), done.end(), [&](size_t s) {
                // A halted search's hit is never copied, because it may not be the best course.
                return halted[s] == 0 && contest::includes(types[s].spec, types[t].spec) &&
                       (!hits[s].found || track.qualifies(types[t].spec, hits[s]));
            });
            if (looser != done.end()) {
                hits[t] = hits[*looser];
            } else {
                bool stopped = false;
                hits[t] = track.search(types[t].spec, halt, stopped);
                halted[t] = stopped ? 1 : 0;
            }
            done.push_back(t);
        }
    };
    {
        // Free courses beside the loop courses: they share nothing but the fixes.
        std::jthread free_courses;
        // If the thread cannot start, the free courses are searched here first, then the loops.
        // The jthread joins at the end of the block, so every hit is written before the loop below
        // reads it.
        try {
            free_courses = std::jthread(search, true);
        } catch (const std::system_error&) {
            search(true);
        }
        search(false);
    }
    for (size_t t = 0; t < types.size(); ++t) {
        const contest::CourseType& type = types[t];
        const contest::CourseHit& hit = hits[t];
        ContestCourse course;
        course.type = type.name;
        course.multiplier = type.multiplier;
        // One halted type is enough to mark the whole result incomplete.
        if (halted[t] != 0) scores.complete = false;
        if (hit.found) {
            course.found = true;
            // A hit.value of 88180 with multiplier 1.4 gives 123.452, reported as 123.45.
            course.score = round_to_hundredths(hit.value * type.multiplier / 1000.0);
            course.distance = round_to_hundredths(hit.length / 1000.0);
            for (int k = 0; k < hit.count; ++k) {
                // The search numbers only the kept fixes; this maps each one back to its index in
                // the caller's track.
                const size_t index = positions.index[static_cast<size_t>(hit.fixes[static_cast<size_t>(k)])];
                // A free course that repeats a fix has fewer turnpoints.
                if (!course.points.empty() && course.points.back().index == index) continue;
                course.points.push_back(contest_point(fixes, index));
            }
            if (type.spec.shape != contest::CourseShape::Free) {
                course.closing = std::make_pair(
                    contest_point(fixes, positions.index[static_cast<size_t>(hit.closing_from)]),
                    contest_point(fixes, positions.index[static_cast<size_t>(hit.closing_to)]));
                // Not rounded here; the JSON prints it to three decimals.
                course.closing_distance = hit.closing / 1000.0;
            }
        }
        scores.courses.push_back(std::move(course));
    }
    return scores;
}

std::string contest_scores_json(const ContestScores& scores) {
    std::string out = "{\"rules\":\"" + std::string(contest_rules_name(scores.rules)) + "\",\"complete\":" +
                      (scores.complete ? "true" : "false") + ",\"courses\":[";
    for (size_t c = 0; c < scores.courses.size(); ++c) {
        const ContestCourse& course = scores.courses[c];
        if (c > 0) out += ",";
        out += "\n{\"type\":\"" + course.type + "\",\"found\":" + (course.found ? "true" : "false");
        out += ",\"score\":" + json_number(course.score, 2) + ",\"distance\":" + json_number(course.distance, 2) +
               ",\"multiplier\":" + json_number(course.multiplier, 1);
        const std::vector<ContestPoint>& p = course.points;
        // Courses with a closing pair list every point as a turnpoint. Other courses split off the
        // first and last points as start and finish.
        if (course.closing) {
            out += ",\"turnpoints\":" + json_points(p, 0, p.size());
            out += ",\"closing\":{\"distance\":" + json_number(course.closing_distance, 3) +
                   ",\"from\":" + json_point(course.closing->first) + ",\"to\":" + json_point(course.closing->second) +
                   "}";
        } else if (!p.empty()) {
            // With a single point, start and finish are the same fix and the turnpoint list is
            // "[]".
            out += ",\"start\":" + json_point(p.front()) + ",\"turnpoints\":" + json_points(p, 1, p.size() - 1) +
                   ",\"finish\":" + json_point(p.back());
        } else {
            out += ",\"turnpoints\":[]";
        }
        out += "}";
    }
    return out + "\n]}\n";
}

std::string contest_course_text(const ContestCourse& course) {
    if (!course.found) return "none";
    char text[160];
    std::snprintf(text, sizeof text, "%.2f points (%.2f km x %.1f)", course.score, course.distance, course.multiplier);
    std::string out = text;
    if (course.closing) {
        // A closing distance of 3.1 prints as "3.1 km"; 0.4 prints as "400 m".
        if (course.closing_distance >= 1.0) {
            std::snprintf(text, sizeof text, ", closed within %.1f km", course.closing_distance);
        } else {
            std::snprintf(text, sizeof text, ", closed within %.0f m", course.closing_distance * 1000.0);
        }
        out += text;
    }
    return out;
}

std::string contest_scores_text(const ContestScores& scores) {
    std::string out;
    for (const ContestCourse& course : scores.courses) {
        out += course.type + ": " + contest_course_text(course) + "\n";
    }
    if (!scores.complete) out += "(search stopped early: not the best courses)\n";
    return out;
}

ContestColour contest_course_colour(size_t type_index) {
    static constexpr ContestColour kColours[] = {{255, 0, 0},   {255, 165, 0}, {0, 192, 0},
                                                 {255, 0, 255}, {0, 192, 192}, {0, 0, 255}};
    // Colours repeat after six types, so type index 6 is drawn red again.
    return kColours[type_index % std::size(kColours)];
}

std::vector<std::vector<ContestPoint>> contest_course_lines(const ContestCourse& course) {
    std::vector<std::vector<ContestPoint>> lines;
    if (!course.found || course.points.empty()) return lines;
    lines.push_back(course.points);
    // Only a course of at least three points is drawn back to its first point.
    if (course.closing && course.points.size() >= 3) lines.back().push_back(course.points.front());
    if (course.closing) lines.push_back({course.closing->first, course.closing->second});
    return lines;
}

}  // namespace zk
