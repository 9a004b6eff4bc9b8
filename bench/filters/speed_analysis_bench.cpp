// The speed analysis and the vario filter on a long 1 Hz flight with a few spikes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/filters/speed_analysis.h"
#include "analysis/filters/vario_filter.h"

namespace {

// Builds the same 1 Hz track on every run from a fixed seed: each second the heading drifts by a
// random turn (standard deviation 0.06 rad), the position moves about 10 m along it plus 3 m of
// noise per axis, and the metres become degrees, then semicircles, around latitude 46.5 and
// longitude 7.9.
std::vector<zk::TrackPoint> long_flight(int count) {
    std::mt19937 rng(42);
    std::normal_distribution<double> wobble(0.0, 3.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double kToSemicircles = 2147483648.0 / 180.0;
    std::vector<zk::TrackPoint> track(static_cast<std::size_t>(count));
    double north = 0.0;
    double east = 0.0;
    double heading = 0.0;
    for (int i = 0; i < count; ++i) {
        heading += wobble(rng) * 0.02;
        north += 10.0 * std::cos(heading) + wobble(rng);
        east += 10.0 * std::sin(heading) + wobble(rng);
        zk::TrackPoint& p = track[static_cast<std::size_t>(i)];
        p.time = 1000000 + static_cast<uint32_t>(i);
        p.latitude = static_cast<int32_t>((46.5 + north / 111200.0) * kToSemicircles);
        p.longitude = static_cast<int32_t>((7.9 + east / 76500.0) * kToSemicircles);
        // Altitude swings 1000 units either side of 20000, with a period of about 1885 fixes (2π ×
        // 300).
        p.gps_altitude = 20000 + static_cast<int32_t>(1000.0 * std::sin(i / 300.0));
        // About 100 spikes in 100000 fixes. The running north sum is not changed, so the next fix
        // is back on the track and each spike stays a single outlier.
        if (unit(rng) < 0.001) {
            p.latitude += static_cast<int32_t>(0.4 * kToSemicircles);  // a 45 km spike
        }
    }
    return track;
}

void BM_SpeedAnalysis(benchmark::State& state) {
    const auto flight = long_flight(static_cast<int>(state.range(0)));
    std::vector<zk::TrackPoint> work;
    work.reserve(flight.size());
    for (auto _ : state) {
        // The filter changes work in place, so each iteration restores the full copy with the
        // timer paused; the reserve above keeps this assign from reallocating.
        state.PauseTiming();
        work.assign(flight.begin(), flight.end());
        state.ResumeTiming();
        benchmark::DoNotOptimize(zk::speed_analysis_filter(work));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The filter shrinks work, so the difference is the number of fixes the last iteration
    // dropped.
    state.counters["removed"] = static_cast<double>(flight.size() - work.size());
}
BENCHMARK(BM_SpeedAnalysis)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_VarioFilter(benchmark::State& state) {
    const auto flight = long_flight(static_cast<int>(state.range(0)));
    std::vector<zk::TrackPoint> work;
    work.reserve(flight.size());
    for (auto _ : state) {
        state.PauseTiming();
        work.assign(flight.begin(), flight.end());
        state.ResumeTiming();
        benchmark::DoNotOptimize(zk::vario_filter(work, 5));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VarioFilter)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
