/*
 * Runs the OLC job end to end on its worker thread and checks a fast triangle search against a
 * brute-force scan. The job tests follow the required order: prepare on a track, start with
 * callbacks, then poll `finished` or `thread_ended`; status and final-result callbacks come from
 * the worker, so the test guards what they collect with a mutex. After a finished run, results
 * feed `prepare_olc_claim`, and halting afterwards turns saving and claiming off. The search test
 * builds the same distance workspace for 150 seeded random tracks and requires the production
 * search and the plain scan to agree on both the flat and the FAI hit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "analysis/olc/olc_job.h"
#include "analysis/olc/olc_save.h"
#include "core/geodesy/time_base.h"
#include "analysis/olc/olc_search.h"
#include "analysis/optimise/triangle_search.h"
#include "tests/optimise/track_shapes.h"

namespace zk {
namespace {

using testing::through;

// Polls up to 3000 times at 5 ms, about 15 s in all, then checks once more so a condition met on
// the last wait still counts.
bool wait_for(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

TEST(OlcJob, RefusesFewerThanFivePositions) {
    std::string error;
    OlcJob four;
    // `through` with 3 steps on one leg yields 4 positions; with 4 it yields the minimum of 5.
    EXPECT_EQ(four.prepare(through({{0, 0}, {1000, 0}}, 3), error), -1);  // 4 positions
    EXPECT_EQ(error, "Number of positions must be 5 or more");
    OlcJob five;
    EXPECT_EQ(five.prepare(through({{0, 0}, {1000, 0}}, 4), error), 0);
}

TEST(OlcJob, FaiTriangleFlightRunsToItsClaim) {
    // An equilateral 30 km triangle, closed within 100 m.
    const std::vector<TrackPoint> track =
        through({{0, -100}, {0, 0}, {10000, 0}, {5000, 8660}, {0, 0}, {0, -50}}, 40);
    OlcJob job;
    std::string error;
    ASSERT_EQ(job.prepare(track, error), 0) << error;
    std::mutex lock;
    std::vector<std::string> texts;
    std::string final_text;
    OlcJob::Callbacks callbacks;
    callbacks.status = [&](const std::string& t) {
        const std::lock_guard<std::mutex> guard(lock);
        texts.push_back(t);
    };
    callbacks.final_result = [&](const std::string& t) {
        const std::lock_guard<std::mutex> guard(lock);
        final_text = t;
    };
    job.start(callbacks);
    ASSERT_TRUE(wait_for([&] { return job.finished(); }));
    EXPECT_TRUE(job.save_allowed());
    EXPECT_EQ(job.progress_text(), "Done:");
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Status texts must arrive in phase order, ending with "Optimization completed".
        const std::vector<std::string> expected = {"Computing distance matrix", "Max. distance search",
                                                   "Out-and-return search", "Triangle search",
                                                   "Optimization completed"};
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(final_text.rfind("Best result is FAI triangle with ", 0), 0U) << final_text;
    }
    const OlcResults& r = job.results();
    EXPECT_EQ(r.best, OlcCourseKind::kFaiTriangle);
    EXPECT_NEAR(r.fai_triangle.perimeter, 30000.0, 300.0);
    // An FAI triangle scores 0.002 points per metre of perimeter minus the gap; the free triangle
    // below uses 0.00175.
    EXPECT_NEAR(r.fai_triangle.score, (r.fai_triangle.perimeter - r.fai_triangle.gap) * 0.002, 1e-9);
    EXPECT_NEAR(r.free_triangle.score, (r.free_triangle.perimeter - r.free_triangle.gap) * 0.00175, 1e-9);
    // The claim runs from the FAI triangle's start to its finish.
    EXPECT_EQ(r.claim[0], r.fai_triangle.start);
    EXPECT_EQ(r.claim[4], r.fai_triangle.finish);
    EXPECT_GT(r.free_distance.score, 0.0);

    OlcUserInfo user;
    user.first_name = "A";
    user.last_name = "B";
    user.birth_date = "01.01.70";
    user.glider_type = "G";
    user.start_place = "S";
    user.flight_number = "10";
    OlcClaim claim = prepare_olc_claim(job, user, nullptr);
    EXPECT_EQ(claim.error, "");
    // The file name is built from the date of the first fix with flight number 10, so the default
    // serial "000" and flight 'A' give "X000A" after the three date characters.
    EXPECT_EQ(claim.file_name, olc_igc_file_name(date_from_timestamp(track.front().time), 10, false, nullptr));
    EXPECT_EQ(claim.file_name.substr(3), "X000A");
    // An unset call sign still sends an empty gid field.
    EXPECT_EQ(claim.query.rfind("OLCvnolc=A&na=B&geb=01.01.70&gty=G&sta=S&gid=&klasse=3&igcfn=", 0), 0U)
        << claim.query;
    user.flight_number = "36";
    EXPECT_EQ(prepare_olc_claim(job, user, nullptr).error, "Flight number out of range");

    // After a halt saving is off and a claim is refused, but the worker thread still has to end on
    // its own.
    job.halt();
    EXPECT_FALSE(job.save_allowed());
    EXPECT_TRUE(prepare_olc_claim(job, user, nullptr).refused);
    EXPECT_TRUE(wait_for([&] { return job.thread_ended(); }));
}

TEST(OlcJob, HaltBeforeTheFirstPhase) {
    OlcJob job;
    std::string error;
    ASSERT_EQ(job.prepare(through({{0, 0}, {5000, 0}, {2500, 4000}, {0, 0}}, 30), error), 0);
    job.halt();
    std::vector<std::string> texts;
    // Callbacks are status, final result and a third slot; only status is set, and it is called
    // from the worker thread.
    job.start({[&texts](const std::string& t) { texts.push_back(t); }, nullptr, nullptr});
    ASSERT_TRUE(wait_for([&] { return job.thread_ended(); }));
    EXPECT_FALSE(job.finished());
    // A halt set before start still lets the first phase text appear, then "Computation halted";
    // the job never counts as finished.
    EXPECT_EQ(texts, (std::vector<std::string>{"Computing distance matrix", "Computation halted"}));
}

// The plain scan of the OLC triangle search: a candidate counts when its gap
// is below a fifth of its perimeter; later candidates win ties.
TriangleSearchResult plain_olc_triangles(const DistanceWorkspace& ws) {
    // Both best hits start at value 0, so only candidates of value 0 or more are recorded.
    TriangleSearchResult r;
    r.flat.value = 0;
    r.fai.value = 0;
    const int n = ws.sample_count();
    for (int k = 0; k <= n - 3; ++k) {
        for (int l = k + 2; l < n; ++l) {
            const int32_t g = ws.gap(k, l);
            for (int m = k + 1; m < l; ++m) {
                const int32_t a = ws.d(k, m), b = ws.d(m, l), c = ws.d(k, l);
                // Rearranged from per > 5 * g: a candidate counts only when its gap is under a
                // fifth of its perimeter.
                if (!(a + b > 5 * g - c)) {
                    continue;
                }
                const int32_t per = a + b + c;
                const int32_t value = per - g;
                // `>=` lets a later candidate with an equal value replace an earlier one, matching
                // the production tie rule.
                if (value >= r.flat.value) {
                    r.flat = {true, value, k, m, l};
                }
                // FAI needs every leg at least 28% of the perimeter in integer metres; a 30000 m
                // perimeter needs legs of at least 8400 m.
                const int32_t least = per * 7 / 25;
                if (value >= r.fai.value && a >= least && b >= least && c >= least) {
                    r.fai = {true, value, k, m, l};
                }
            }
        }
    }
    return r;
}

TEST(OlcTriangleSearch, MatchesThePlainScan) {
    std::mt19937 rng(4711);
    // Fixed seed, tracks of 5 to 154 positions.
    for (int round = 0; round < 150; ++round) {
        const std::vector<TrackPoint> track = testing::random_track(rng, 5 + static_cast<int>(rng() % 150));
        DistanceWorkspace ws;
        ASSERT_EQ(ws.build(track), 0);
        ASSERT_EQ(ws.build_gap_tables(), 0);
        TriangleSearchOptions options;
        options.rule = TriangleGapRule::kFifthOfPerimeter;
        const TriangleSearchResult fast = search_triangles(ws, options);
        const TriangleSearchResult plain = plain_olc_triangles(ws);
        // Both start from 0 with ties to the later: compare where a positive value was found.
        const auto same = [](const TriangleHit& f, const TriangleHit& p) {
            // Two hits match when neither found a positive value, or when both name the same value
            // and the same three samples.
            return (p.value <= 0 && (!f.found || f.value <= 0)) ||
                   (f.found && f.value == p.value && f.k == p.k && f.m == p.m && f.l == p.l);
        };
        EXPECT_TRUE(same(fast.flat, plain.flat)) << round;
        EXPECT_TRUE(same(fast.fai, plain.fai)) << round;
    }
}

}  // namespace
}  // namespace zk
