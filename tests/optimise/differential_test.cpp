// The production search must end with exactly the courses of the plain reference.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>

#include "analysis/optimise/optimise.h"
#include "tests/optimise/flight_files.h"
#include "tests/optimise/reference_optimise.h"
#include "tests/optimise/track_shapes.h"

namespace zk {
namespace {

// Runs the production optimiser and the reference on the same points and gap and requires every
// course result to be equal; `what` labels failures. An ASSERT failure here returns only from this
// helper.
void expect_same(const std::vector<TrackPoint>& points, uint32_t gap_m, const std::string& what) {
    DistanceResults fast;
    OptimiseOptions options;
    options.gap_m = gap_m;
    ASSERT_EQ(optimise_distances(points, fast, options), 0) << what;
    const DistanceResults plain = reference::optimise(points, gap_m);
    EXPECT_EQ(fast.two_points, plain.two_points) << what;
    EXPECT_EQ(fast.three_points, plain.three_points) << what;
    EXPECT_EQ(fast.four_points, plain.four_points) << what;
    EXPECT_EQ(fast.five_points, plain.five_points) << what;
    EXPECT_EQ(fast.out_and_return, plain.out_and_return) << what;
    EXPECT_EQ(fast.flat_triangle, plain.flat_triangle) << what;
    EXPECT_EQ(fast.fai_triangle, plain.fai_triangle) << what;
}

// Parameterised over paths of shared flight files.
class RealFlight : public ::testing::TestWithParam<std::string> {};

TEST_P(RealFlight, ProductionMatchesReference) {
    const std::vector<TrackPoint> points = testing::read_b_records(GetParam());
    // More than 100 positions guards against a file that was read as nearly empty.
    ASSERT_GT(points.size(), 100U) << GetParam();
    expect_same(points, kDefaultGapDistance, GetParam());
}

std::vector<std::string> flights_to_check() {
    std::vector<std::string> chosen;
    const std::vector<std::string> files = testing::shared_flight_files();
    for (size_t f = 0; f < files.size(); ++f) {
#ifdef ZK_SLOW_BUILD
        // The plain reference is slow without optimisation: three flights with
        // few closed loops, the shortest one among them.
        const std::string stem = std::filesystem::path(files[f]).stem().string();
        // Under ZK_SLOW_BUILD only these three flights are run.
        if (stem != "marcourt" && stem != "discontinuity" && stem != "freeflight-xcontest-465.33") {
            continue;
        }
#endif
        chosen.push_back(files[f]);
    }
    return chosen;
}

// gtest parameter names may hold only letters, digits and underscores, so every other character of
// the file stem becomes '_'.
std::string flight_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(SharedFlights, RealFlight, ::testing::ValuesIn(flights_to_check()), flight_name);

TEST(OptimiseDifferential, RandomTracks) {
    // A fixed seed keeps failing rounds reproducible.
    std::mt19937 rng(20091105);
#ifdef ZK_SLOW_BUILD
    const int rounds = 60;
#else
    const int rounds = 300;
#endif
    const uint32_t gaps[] = {0, 200, 800, 5000, 100000};
    for (int round = 0; round < rounds; ++round) {
        // Every 30th round (29, 59, ...) uses 300 to 699 positions; the others use 3 to 162.
        const int count = round % 30 == 29 ? 300 + static_cast<int>(rng() % 400) : 3 + static_cast<int>(rng() % 160);
        const std::vector<TrackPoint> points = testing::random_track(rng, count);
        // Gaps from 0 to 100000 m, picked at random for each round.
        const uint32_t gap = gaps[rng() % 5];
        expect_same(points, gap, "round " + std::to_string(round) + " count " + std::to_string(count));
        // Stops after the first failing round so one fault does not repeat for every later round.
        if (HasFailure()) {
            return;
        }
    }
}

TEST(OptimiseDifferential, SampledTrackAboveTheLimit) {
    // 2001 positions along a zig-zag: one position is left out of the samples.
    std::vector<TrackPoint> points;
    for (int i = 0; i < 2001; ++i) {
        // Positions lie 25 m apart along x, and y switches between 0 and 700 m every 40 positions.
        points.push_back(testing::local_point(25.0 * i, (i / 40) % 2 == 0 ? 0.0 : 700.0, static_cast<uint32_t>(i)));
    }
    expect_same(points, 800, "2001 positions");
}

}  // namespace
}  // namespace zk
