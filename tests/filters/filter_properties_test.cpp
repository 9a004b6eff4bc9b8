// Properties every filter keeps on random, messy tracks.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "analysis/filters/speed_analysis.h"
#include "core/model/time_order.h"
#include "analysis/filters/vario_filter.h"
#include "tests/filters/track_builder.h"

namespace zk {
namespace {

// A 1 Hz-ish random walk with spikes, pauses, repeated and backward timestamps.
std::vector<TrackPoint> random_track(std::mt19937& rng) {
    // Sizes start at 0, so every filter is also run on an empty track.
    std::uniform_int_distribution<int> size(0, 400);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> step(0.0, 10.0);
    const int n = size(rng);
    std::vector<TrackPoint> track;
    double lat = test::kLatitude;
    double lon = test::kLongitude;
    uint32_t time = test::kStartTime;
    int32_t altitude = 10000;
    for (int i = 0; i < n; ++i) {
        const double u = unit(rng);
        // About 5% of steps repeat the previous time and 3% jump 600 s ahead as a pause; the rest
        // advance one second.
        time += u < 0.05 ? 0 : (u < 0.08 ? 600 : 1);
        if (unit(rng) < 0.03) {
            time -= 5;
        }
        lat += step(rng) / test::kMetresPerDegreeLatitude;
        lon += step(rng) / 75900.0;
        altitude += static_cast<int32_t>(step(rng));
        TrackPoint p = test::at(time, lat, lon, altitude);
        if (unit(rng) < 0.02) {
            p.latitude += test::semicircles(0.5);  // about 55 km off
        }
        if (unit(rng) < 0.02) {
            p.gps_altitude += 5000;
        }
        // Without unique records, == could pair an output record with an earlier identical input
        // record and hide a reordering.
        p.depth = static_cast<float>(i);  // makes every record unique
        track.push_back(p);
    }
    return track;
}

// out is in, minus some records, in the same order.
::testing::AssertionResult is_subsequence(const std::vector<TrackPoint>& out, const std::vector<TrackPoint>& in) {
    // Greedy match: j only moves forward, so each input record is used at most once and order is
    // enforced. With in = A B C, out = A C matches A at 0, skips B and matches C at 2. With out =
    // C A, C matches at 2, then j runs to 3 and A fails.
    std::size_t j = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        while (j < in.size() && !(in[j] == out[i])) {
            ++j;
        }
        if (j == in.size()) {
            return ::testing::AssertionFailure() << "record " << i << " of the output is new or out of order";
        }
        ++j;
    }
    return ::testing::AssertionSuccess();
}

struct Filter {
    const char* name;
    std::function<void(std::vector<TrackPoint>&)> run;
    // True when a second run must leave the output unchanged; speed analysis is only held to the
    // subsequence check.
    bool idempotent;
};

TEST(FilterProperties, KeepOrderNeverAddAndSettle) {
    const Filter filters[] = {
        {"bad timestamps", [](auto& t) { remove_bad_timestamps(t); }, true},
        {"vario 3 m/s", [](auto& t) { vario_filter(t, 3); }, true},
        {"vario 20 m/s", [](auto& t) { vario_filter(t, 20); }, true},
        {"speed analysis", [](auto& t) { speed_analysis_filter(t); }, false},
    };
    // The seeds are fixed, so a failure reported with its seed in the trace can be replayed
    // exactly.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        const auto track = random_track(rng);
        for (const Filter& f : filters) {
            SCOPED_TRACE(::testing::Message() << f.name << ", seed " << seed);
            auto once = track;
            f.run(once);
            // ASSERT stops the test at the first broken case, so a bad filter does not flood the
            // log with all 200 seeds.
            ASSERT_TRUE(is_subsequence(once, track));
            if (f.idempotent) {
                auto twice = once;
                f.run(twice);
                ASSERT_EQ(twice, once);
            }
        }
    }
}

TEST(FilterProperties, CleanTimestampsAreNeverReversed) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        std::mt19937 rng(seed);
        auto track = random_track(rng);
        remove_bad_timestamps(track);
        int first = -1;
        ASSERT_EQ(count_time_reversals(track, first), 0) << "seed " << seed;
    }
}

}  // namespace
}  // namespace zk
