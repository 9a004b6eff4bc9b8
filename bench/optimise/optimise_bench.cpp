// Time per real flight of the production distance search and of the plain
// reference search. Run: zk_optimise_bench [--benchmark_filter=production]
#include <benchmark/benchmark.h>

#include <ctime>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/optimise/optimise.h"
#include "tests/optimise/flight_files.h"
#include "tests/optimise/reference_optimise.h"

namespace {

// The production search runs with default options, repeatedly for at least half a second. The CPU
// counter is read once around the whole loop and divided by the iteration count, so it is an
// average per run.
void run_production(benchmark::State& state, std::shared_ptr<const std::vector<zk::TrackPoint>> points) {
    const std::clock_t started = std::clock();
    for (auto _ : state) {
        zk::DistanceResults results;
        zk::optimise_distances(*points, results, zk::OptimiseOptions{});
        benchmark::DoNotOptimize(results);
    }
    // CPU time of all threads: the wall time depends on what else runs.
    state.counters["all_threads_cpu_ms"] =
        1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
    // The track's length is reported with the times, so that flights of different sizes can be
    // compared.
    state.counters["positions"] = static_cast<double>(points->size());
}

// The reference search is registered with Iterations(1), so its reported time comes from a single
// run.
void run_reference(benchmark::State& state, std::shared_ptr<const std::vector<zk::TrackPoint>> points) {
    for (auto _ : state) {
        zk::DistanceResults results = zk::reference::optimise(*points, zk::kDefaultGapDistance);
        benchmark::DoNotOptimize(results);
    }
}

}  // namespace

// Registers two benchmarks for each shared flight file, named production/<stem> and
// reference/<stem>. Both share one parsed track through a shared_ptr, so each file is read once.
// Registration comes before Initialize, so a --benchmark_filter such as production selects one
// group.
int main(int argc, char** argv) {
    for (const std::string& file : zk::testing::shared_flight_files()) {
        auto points = std::make_shared<const std::vector<zk::TrackPoint>>(zk::testing::read_b_records(file));
        const std::string name = std::filesystem::path(file).stem().string();
        benchmark::RegisterBenchmark(("production/" + name).c_str(), run_production, points)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
        benchmark::RegisterBenchmark(("reference/" + name).c_str(), run_reference, points)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
