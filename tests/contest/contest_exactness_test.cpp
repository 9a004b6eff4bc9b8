// The branch-and-bound scorer against the plain reference: the same best
// course of every type, to the last bit of its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/contest/contest_geometry.h"
#include "analysis/contest/contest_rules.h"
#include "analysis/contest/contest_score.h"
#include "analysis/contest/course_search.h"
#include "analysis/contest/free_course_layers.h"
#include "tests/contest/contest_reference.h"
#include "tests/contest/track_makers.h"
#include "tests/optimise/flight_files.h"

namespace zk {
namespace {

using contest::CourseHit;
using contest::CourseSpec;

#ifdef ZK_SLOW_BUILD
// Checks the contest searches against slow references. search_course, free_course_by_layers and
// score_flight must give the same course as testing::exhaustive_course, free_course_by_table or
// testing::reference_scores, with values compared by exact equality. The inputs are random tracks,
// thinned shared flights, and tracks with odd fixes. Two tests check the distance bounds the
// searches depend on, and one checks that a raised halt flag marks the scores incomplete. A slow
// build uses fewer fixes and visits only every fourth shared flight.
constexpr size_t kLoopFixes = 70;
constexpr size_t kFreeFixes = 22;
constexpr size_t kTableFixes = 120;
constexpr size_t kFlightStep = 4;  // every 4th shared flight
#else
// Fix counts for the normal build: kLoopFixes for loop types, kFreeFixes for free types against
// the exhaustive reference, and kTableFixes for comparisons with the table.
constexpr size_t kLoopFixes = 120;
constexpr size_t kFreeFixes = 32;
constexpr size_t kTableFixes = 300;
constexpr size_t kFlightStep = 1;
#endif

std::vector<GeoPosition> radians(const std::vector<TrackPoint>& fixes) {
    std::vector<GeoPosition> out;
    // The order is kept, so course indices refer to the same fixes as in the input.
    for (const TrackPoint& p : fixes) out.push_back(semicircles_to_radians(p.latitude, p.longitude));
    return out;
}

void expect_same(const CourseHit& got, const CourseHit& want, const std::string& what) {
    ASSERT_EQ(got.found, want.found) << what;
    // When no course was found, no other field is compared.
    if (!want.found) return;
    // Plain == on doubles, so the values must match to the last bit. Only the first want.count
    // fixes are compared.
    EXPECT_EQ(got.value, want.value) << what;
    EXPECT_EQ(got.length, want.length) << what;
    for (int k = 0; k < want.count; ++k) EXPECT_EQ(got.fixes[k], want.fixes[k]) << what << " point " << k;
    EXPECT_EQ(got.closing_from, want.closing_from) << what;
    EXPECT_EQ(got.closing_to, want.closing_to) << what;
}

void expect_same(const ContestScores& got, const ContestScores& want, const std::string& what) {
    ASSERT_EQ(got.courses.size(), want.courses.size());
    // Only got's complete flag is checked; the reference's flag is not looked at.
    EXPECT_TRUE(got.complete);
    for (size_t c = 0; c < want.courses.size(); ++c) {
        const ContestCourse& g = got.courses[c];
        const ContestCourse& w = want.courses[c];
        const std::string label = what + " " + contest_rules_name(want.rules) + " " + w.type;
        ASSERT_EQ(g.found, w.found) << label;
        EXPECT_EQ(g.score, w.score) << label;
        EXPECT_EQ(g.distance, w.distance) << label;
        ASSERT_EQ(g.points.size(), w.points.size()) << label;
        // Points are compared by fix index only.
        for (size_t k = 0; k < w.points.size(); ++k) EXPECT_EQ(g.points[k].index, w.points[k].index) << label;
        ASSERT_EQ(g.closing.has_value(), w.closing.has_value()) << label;
        if (w.closing) {
            EXPECT_EQ(g.closing->first.index, w.closing->first.index) << label;
            EXPECT_EQ(g.closing->second.index, w.closing->second.index) << label;
        }
    }
}

// Every course type of every rule set, once.
std::vector<std::pair<std::string, CourseSpec>> all_specs() {
    std::vector<std::pair<std::string, CourseSpec>> out;
    for (const ContestRules rules : {ContestRules::XContest, ContestRules::Ffvl, ContestRules::XcLeague}) {
        for (const contest::CourseType& type : contest::course_types(rules)) {
            // The label names the rule set and the type, so a failure shows which of the repeated
            // type names is meant.
            out.emplace_back(std::string(contest_rules_name(rules)) + " " + type.name, type.spec);
        }
    }
    return out;
}

TEST(ContestBounds, ChordBoundsHoldTheEllipsoidalDistance) {
    // A fixed seed makes any failing pair reproducible by its index i.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        // Latitude is uniform over ±85 degrees and longitude over ±180 degrees.
        const double lat = (unit(rng) * 170.0 - 85.0) * M_PI / 180.0;
        const double lon = (unit(rng) * 360.0 - 180.0) * M_PI / 180.0;
        // The exponent runs from -7.5 to -0.5, so reaches are spread evenly over seven decades.
        const double reach = std::pow(10.0, unit(rng) * 7.0 - 7.5);  // radians: 2 cm to 2000 km
        const double bearing = unit(rng) * 2.0 * M_PI;
        const GeoPosition a{lat, lon};
        // Clamping at ±1.55 radians keeps b short of the poles. Longitude is left unwrapped and
        // may pass ±π.
        const GeoPosition b{std::clamp(lat + reach * std::cos(bearing), -1.55, 1.55), lon + reach * std::sin(bearing)};
        const std::vector<GeoPosition> pair{a, b};
        const contest::FixTree tree(pair);
        // Each box holds a single point, so its maximum and minimum chords both equal the chord
        // between the two fixes.
        const contest::Box3 pa{tree.point(0), tree.point(0)};
        const contest::Box3 pb{tree.point(1), tree.point(1)};
        const double chord = contest::box_max_chord(pa, pb);
        const double d = contest::fix_distance(a, b);
        // The two bounds must bracket fix_distance for every pair; ASSERT stops at the first pair
        // that fails.
        ASSERT_LE(d, contest::geodesic_upper_bound(chord)) << i;
        ASSERT_GE(d, contest::geodesic_lower_bound(contest::box_min_chord(pa, pb))) << i;
    }
}

// The search by layers leans on the chord bound being convex with the given slope.
TEST(ContestBounds, ChordBoundRisesNoSteeperThanItsSlope) {
    // Multiplying by 1.7 from 1 gives 30 chords below 6e6.
    for (double chord = 1.0; chord < 6.0e6; chord *= 1.7) {
        const double step = chord * 0.25;
        // The slope between chord and chord plus a quarter of it.
        const double rise = (contest::geodesic_upper_bound(chord + step) - contest::geodesic_upper_bound(chord)) / step;
        // The bound must rise at least as fast as the chord. Its slope at the right end must bound
        // the rise from above, and at the left end from below, with a 1e-9 relative allowance for
        // rounding.
        EXPECT_GE(rise, 1.0 - 1e-9) << chord;
        EXPECT_LE(rise, contest::geodesic_upper_bound_slope(chord + step) * (1.0 + 1e-9)) << chord;
        EXPECT_GE(rise, contest::geodesic_upper_bound_slope(chord) * (1.0 - 1e-9)) << chord;
    }
}

struct RandomCase {
    // Seed and two lengths in kilometres, passed to testing::RandomFlight.
    uint32_t seed;
    double leg_km;
    double return_km;
};

// Closing distances on both sides of every rule: 400 m, 800 m, 3 km, 5% and 20%.
const RandomCase kRandomCases[] = {
    {1, 3, 0.1}, {2, 5, 0.35}, {3, 5, 0.7}, {4, 8, 1.5}, {5, 10, 2.8}, {6, 10, 3.5},
    {7, 20, 0.3}, {8, 30, 6}, {9, 15, 12}, {10, 40, 25}, {11, 2, 0.05}, {12, 60, 4},
};

TEST(ContestExactness, RandomTracksMatchTheReferenceForEveryCourseType) {
    for (const RandomCase& c : kRandomCases) {
        for (const auto& [name, spec] : all_specs()) {
            // Free types use kFreeFixes and loop types kLoopFixes. The last RandomFlight field is
            // true for seeds 3, 6, 9 and 12.
            const bool free = spec.shape == contest::CourseShape::Free;
            testing::RandomFlight shape{c.seed, static_cast<int>(free ? kFreeFixes : kLoopFixes), c.leg_km, c.return_km,
                                        c.seed % 3 == 0};
            const std::vector<GeoPosition> p = radians(testing::random_flight(shape));
            bool halted = false;
            // A null halt pointer is passed, so halted must stay false and the result is full.
            const CourseHit got = contest::search_course(p, spec, nullptr, halted);
            EXPECT_FALSE(halted);
            expect_same(got, testing::exhaustive_course(p, spec), name + " seed " + std::to_string(c.seed));
        }
    }
}

TEST(ContestExactness, TableReferenceAgreesWithEveryTuple) {
    // Three 24-fix tracks; only seed 22 sets the last field.
    for (const uint32_t seed : {21U, 22U, 23U}) {
        const std::vector<GeoPosition> p = radians(testing::random_flight({seed, 24, 10, 1, seed == 22}));
        for (const int points : {2, 5}) {
            // Only the point count is set, matching the free course that free_course_by_table
            // computes.
            CourseSpec spec;
            spec.points = points;
            expect_same(testing::free_course_by_table(p, points), testing::exhaustive_course(p, spec),
                        "seed " + std::to_string(seed));
        }
    }
}

// at_least: a fraction of the best length, or exactly the best length.
contest::CourseHit by_layers(const std::vector<GeoPosition>& p, int points, double at_least = 0.0) {
    // Builds the FixTree on each call and passes no halt pointer.
    const contest::FixTree tree(p);
    bool halted = false;
    return contest::free_course_by_layers(tree, points, at_least, nullptr, halted);
}

// Long straight glides hand free courses over to the search by layers: it
// must find the same course, ties between repeated fixes included.
TEST(ContestExactness, FreeCoursesByLayersMatchTheReference) {
    for (const RandomCase& c : kRandomCases) {
        const std::vector<GeoPosition> p =
            radians(testing::random_flight({c.seed, static_cast<int>(kFreeFixes), c.leg_km, c.return_km, c.seed % 3 == 0}));
        for (int points = 2; points <= 5; ++points) {
            CourseSpec spec;
            spec.points = points;
            expect_same(by_layers(p, points), testing::exhaustive_course(p, spec),
                        "seed " + std::to_string(c.seed) + " points " + std::to_string(points));
        }
    }
    // Tracks of kTableFixes fixes are compared with the table alone, not with the exhaustive
    // reference.
    for (const uint32_t seed : {61U, 62U, 63U}) {
        // Long legs of many fixes: straight glides with a little noise.
        const std::vector<GeoPosition> p = radians(testing::random_flight({seed, static_cast<int>(kTableFixes), 80, 40, seed == 63}));
        for (int points = 3; points <= 5; ++points) {
            const CourseHit want = testing::free_course_by_table(p, points);
            const std::string what = "glide seed " + std::to_string(seed) + " points " + std::to_string(points);
            expect_same(by_layers(p, points), want, what);
            // A known course prunes the last leg; one exactly as long as the best too.
            expect_same(by_layers(p, points, 0.99 * want.value), want, what + " from 99%");
            expect_same(by_layers(p, points, want.value), want, what + " from the best");
        }
    }
}

// Above 1200 fixes the search starts from the best course of a sample.
TEST(ContestExactness, LongRandomFreeFlightsMatchTheTable) {
#ifdef ZK_SLOW_BUILD
    GTEST_SKIP() << "the table reference is too slow without optimisation";
#endif
    for (const uint32_t seed : {31U, 32U}) {
        const std::vector<GeoPosition> p = radians(testing::random_flight({seed, 1300, 30, 3, seed == 32}));
        CourseSpec spec;
        bool halted = false;
        const CourseHit want = testing::free_course_by_table(p, 5);
        // search_course with the default spec and the layer search must both equal the 5-point
        // table course.
        expect_same(contest::search_course(p, spec, nullptr, halted), want, "seed " + std::to_string(seed));
        expect_same(by_layers(p, 5), want, "by layers, seed " + std::to_string(seed));
    }
}

TEST(ContestExactness, ScoresWithDuplicateAndOffGlobeFixesMatchTheReference) {
    for (const uint32_t seed : {41U, 42U, 43U}) {
        // Each track has kFreeFixes fixes, 8 km legs and a 1.2 km return.
        std::vector<TrackPoint> fixes = testing::random_flight({seed, static_cast<int>(kFreeFixes), 8, 1.2, true});
        TrackPoint wild = fixes[5];
        // 2^30 semicircles is 90 degrees, so this latitude lies 5 semicircles past the pole.
        wild.latitude = (1 << 30) + 5;  // beyond the pole
        // The copy keeps the time and longitude of the fix it came from, which now sits at index
        // 6.
        fixes.insert(fixes.begin() + 5, wild);
        // Index 9 counts the inserted fix.
        fixes[9].flags = kSegmentStart;
        fixes[12].time = 3;  // a clock that jumps back still leaves the order of the fixes
        for (const ContestRules rules : {ContestRules::XContest, ContestRules::Ffvl, ContestRules::XcLeague}) {
            expect_same(score_flight(fixes, rules), testing::reference_scores(fixes, rules, false),
                        "seed " + std::to_string(seed));
        }
    }
}

// A loop type is spared its search when a looser type's best course also
// meets its rule: both ways must give the reference's course.
TEST(ContestExactness, StricterLoopTypesMatchTheReferenceWithOrWithoutALooserBest) {
    const auto spec = [](bool fai, double fraction) {
        CourseSpec s;
        s.shape = contest::CourseShape::Triangle;
        s.fai = fai;
        s.closing = {fraction, 0.0, 0.0, true};
        return s;
    };
    // includes(a, b) holds when a's best course also meets b's rule. 20% non-FAI covers 5% FAI,
    // and an identical spec covers itself. FAI does not cover non-FAI, 5% does not cover 20%, and
    // the free course covers nothing, not even itself.
    EXPECT_TRUE(contest::includes(spec(false, 0.20), spec(true, 0.05)));
    EXPECT_TRUE(contest::includes(spec(true, 0.20), spec(true, 0.20)));
    EXPECT_FALSE(contest::includes(spec(true, 0.20), spec(false, 0.05)));
    EXPECT_FALSE(contest::includes(spec(false, 0.05), spec(false, 0.20)));
    CourseSpec free_course;
    EXPECT_FALSE(contest::includes(free_course, free_course));

    bool shared = false;
    bool own = false;
    // Twelve seeds, with returns alternating between 0.2 km and 2.5 km.
    for (uint32_t seed = 51; seed < 63; ++seed) {
        const std::vector<TrackPoint> fixes =
            testing::random_flight({seed, static_cast<int>(kLoopFixes), 10, seed % 2 == 0 ? 0.2 : 2.5, false});
        for (const ContestRules rules : {ContestRules::XContest, ContestRules::XcLeague}) {
            const ContestScores got = score_flight(fixes, rules);
            expect_same(got, testing::reference_scores(fixes, rules, true), "seed " + std::to_string(seed));
            // Courses 2 and 4 are XContest's FAI triangle and closed triangle. The comparison runs
            // only when the FAI triangle was found.
            if (rules == ContestRules::XContest && got.courses[2].found) {
                // The FAI triangle and the closed one: the same course or not.
                const ContestCourse& fai = got.courses[2];
                const ContestCourse& closed = got.courses[4];
                const bool same = closed.found && closed.distance == fai.distance &&
                                  closed.points.size() == fai.points.size() &&
                                  std::equal(fai.points.begin(), fai.points.end(), closed.points.begin(),
                                             [](const ContestPoint& a, const ContestPoint& b) { return a.index == b.index; });
                (same ? shared : own) = true;
            }
        }
    }
    EXPECT_TRUE(shared);
    EXPECT_TRUE(own);
}

TEST(ContestExactness, ThinnedRealFlightsMatchTheReference) {
    const std::vector<std::string> files = testing::shared_flight_files();
    // The exact count makes a missing shared flight a failure.
    ASSERT_EQ(files.size(), 28U);
    for (size_t f = 0; f < files.size(); f += kFlightStep) {
        const std::vector<TrackPoint> all = testing::read_b_records(files[f]);
        // Loop scoring uses a thinning to kLoopFixes fixes, and the free course below uses a
        // separate thinning to kTableFixes.
        const std::vector<TrackPoint> loops = testing::thinned(all, kLoopFixes);
        for (const ContestRules rules : {ContestRules::XContest, ContestRules::Ffvl, ContestRules::XcLeague}) {
            expect_same(score_flight(loops, rules), testing::reference_scores(loops, rules, true), files[f]);
        }
        const std::vector<GeoPosition> p = radians(testing::thinned(all, kTableFixes));
        CourseSpec spec;
        bool halted = false;
        const CourseHit want = testing::free_course_by_table(p, 5);
        expect_same(contest::search_course(p, spec, nullptr, halted), want, files[f] + " free flight");
        expect_same(by_layers(p, 5), want, files[f] + " free flight by layers");
    }
}

TEST(ContestExactness, HaltStopsTheSearchAndMarksItIncomplete) {
    const std::vector<TrackPoint> fixes = testing::random_flight({51, 3000, 30, 1, false});
    // The flag is already set before scoring starts. The result must still list all five XContest
    // types and be marked incomplete, while a run with no flag completes.
    const std::atomic<bool> halt{true};
    const ContestScores scores = score_flight(fixes, ContestRules::XContest, &halt);
    EXPECT_FALSE(scores.complete);
    EXPECT_EQ(scores.courses.size(), 5U);
    EXPECT_TRUE(score_flight(fixes, ContestRules::XContest).complete);
}

}  // namespace
}  // namespace zk
