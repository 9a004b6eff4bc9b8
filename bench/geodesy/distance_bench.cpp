/*
 * Times three geodesy calls in a tight loop: geo_distance between neighbouring points of a
 * synthetic flight, geo_distance over one fixed far-apart pair, and UTM conversion of the same
 * flight's points. Each call counts as one item, and DoNotOptimize on both the return value and
 * the output keeps the work from being dropped.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/geodesy/distance.h"
#include "core/geodesy/utm.h"

namespace {

// Consecutive positions of a plausible flight: a few metres to a few hundred metres apart.
std::vector<zk::GeoPosition> flight_like(std::size_t n) {
    std::vector<zk::GeoPosition> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        out[i] = {0.81 + 1e-5 * std::sin(t * 0.01) + 1e-7 * t, 0.14 + 1.3e-5 * std::cos(t * 0.013)};
    }
    return out;
}

void BM_GeoDistanceConsecutive(benchmark::State& state) {
    const auto points = flight_like(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        double d = 0;
        // Masking with 4095 cycles through the 4096 points and needs the table size to stay a
        // power of two; at i = 4095, b wraps to 0 and pairs the last point with the first.
        const std::size_t a = i & 4095, b = (i + 1) & 4095;
        benchmark::DoNotOptimize(zk::geo_distance(points[a], points[b], d));
        benchmark::DoNotOptimize(d);
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GeoDistanceConsecutive);

void BM_GeoDistanceLong(benchmark::State& state) {
    const zk::GeoPosition a{0.8, 0.1}, b{0.7, 0.3};
    for (auto _ : state) {
        double d = 0;
        benchmark::DoNotOptimize(zk::geo_distance(a, b, d));
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GeoDistanceLong);

void BM_UtmFromGeo(benchmark::State& state) {
    const auto points = flight_like(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        zk::UtmPosition utm;
        zk::utm_from_geo(points[i++ & 4095], utm);
        benchmark::DoNotOptimize(utm);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UtmFromGeo);

}  // namespace

BENCHMARK_MAIN();
