// Time per real flight of the exact contest scorer, every course type of one
// rule set per run. Ends with the median and the worst flight of each rule set.
// Run: zk_contest_bench [--benchmark_filter=XContest]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/contest/contest_score.h"
#include "tests/optimise/flight_files.h"

namespace {

using Fixes = std::vector<zk::TrackPoint>;

// Wall time [ms] of every run, per rule set and flight; the fastest run of a flight counts.
std::map<std::string, std::map<std::string, double>> g_fastest;

void score(benchmark::State& state, std::shared_ptr<const Fixes> fixes, zk::ContestRules rules, std::string flight) {
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        zk::ContestScores scores = zk::score_flight(*fixes, rules);
        benchmark::DoNotOptimize(scores);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        double& best = g_fastest[zk::contest_rules_name(rules)].try_emplace(flight, ms).first->second;
        best = std::min(best, ms);
    }
    state.counters["fixes"] = static_cast<double>(fixes->size());
}

void print_summary() {
    for (const auto& [rules, flights] : g_fastest) {
        std::vector<std::pair<double, std::string>> times;
        for (const auto& [flight, ms] : flights) times.emplace_back(ms, flight);
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        const double median = n % 2 == 1 ? times[n / 2].first : (times[n / 2 - 1].first + times[n / 2].first) / 2.0;
        std::printf("%-9s %2zu flights: median %.1f ms, worst %.1f ms (%s)\n", rules.c_str(), n, median,
                    times.back().first, times.back().second.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const std::string& file : zk::testing::shared_flight_files()) {
        auto fixes = std::make_shared<const Fixes>(zk::testing::read_b_records(file));
        const std::string name = std::filesystem::path(file).stem().string();
        for (const zk::ContestRules rules : {zk::ContestRules::XContest, zk::ContestRules::Ffvl, zk::ContestRules::XcLeague}) {
            benchmark::RegisterBenchmark((std::string(zk::contest_rules_name(rules)) + "/" + name).c_str(), score,
                                         fixes, rules, name)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
