// The coarse triangle search over the sample matrix: first turn point k,
// second m, third l (k < m < l), start and finish from the gap tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "analysis/optimise/distance_workspace.h"

namespace zk {

enum class TriangleGapRule {
    kBelowSetting,      // the pair (k, l) counts when its gap is strictly below the setting
    kFifthOfPerimeter,  // a candidate counts when its gap is below 20% of its perimeter
};

struct TriangleHit {
    bool found = false;
    int32_t value = -1;  // perimeter - gap
    int32_t k = 0;
    int32_t m = 0;
    int32_t l = 0;
    bool operator==(const TriangleHit&) const = default;
};

struct TriangleSearchResult {
    TriangleHit flat;
    TriangleHit fai;  // every leg at least perimeter x 7 / 25
    bool halted = false;
};

struct TriangleSearchOptions {
    TriangleGapRule rule = TriangleGapRule::kBelowSetting;
    int64_t gap_m = 800;
    const std::atomic<bool>* halt = nullptr;  // tested before every block of 32 first turn points
    std::atomic<int32_t>* progress = nullptr;  // raised by one per million inner steps
    // Called (serialised) when a best value grows by more than a sixteenth.
    std::function<void(const TriangleHit& hit, bool fai)> on_progress;
    int threads = 0;  // 0: one per core
};

// Greatest D(k, m) + D(m, l) over k < m < l, with the last m that attains it;
// -1 (and m = k) when there is no m between.
int32_t greatest_detour(const DistanceWorkspace& ws, int k, int l, int& m);

// Finds the candidates a plain scan over k, l, m (keeping the later one on
// equal values) would end with, for the flat and, independently, the FAI test.
TriangleSearchResult search_triangles(const DistanceWorkspace& ws, const TriangleSearchOptions& options);

}  // namespace zk
