// The coarse working set of a distance search: at most 2000 samples of the
// track projected on a plane, their integer distances, the far-point tables
// and the gap tables.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/optimise/large_table.h"
#include "core/model/track_point.h"

namespace zk {

inline constexpr int kMaxSamples = 2000;
// Projected distances are capped so that sums of three legs times 25 stay in
// 32 bits; only a broken projection far off the central meridian reaches it.
inline constexpr int32_t kMaxSampleDistance = 80000000;

struct FarPoint {
    int32_t distance = 0;
    int32_t index = 0;
};

class DistanceWorkspace {
public:
    // Samples, projects and fills the distance matrix and far-point tables.
    // Returns 0, or -1 when the tables cannot be allocated.
    int build(std::span<const TrackPoint> points);
    // Fills the gap tables; call after build().
    int build_gap_tables();

    int sample_count() const { return n_; }
    // Track position index of sample k.
    int32_t position_of(int k) const { return positions_[k]; }
    int32_t d(int i, int j) const { return matrix_[static_cast<size_t>(i) * n_ + j]; }
    // Row i of the (symmetric) distance matrix, n entries.
    const int32_t* row(int i) const { return matrix_.data() + static_cast<size_t>(i) * n_; }
    const FarPoint& far_after(int i) const { return far_after_[i]; }
    const FarPoint& far_before(int i) const { return far_before_[i]; }
    // Smallest distance between a start at or before k and a finish at or after l (k < l),
    // and that pair packed as start * 65536 + finish.
    int32_t gap(int k, int l) const { return gap_[offset_[k] + l]; }
    // Computed when asked (a few milliseconds), as only chosen courses need it.
    int32_t gap_pair(int k, int l) const;
    double x(int k) const { return x_[k]; }
    double y(int k) const { return y_[k]; }

private:
    int n_ = 0;
    std::vector<int32_t> positions_;
    std::vector<double> x_;
    std::vector<double> y_;
    LargeTable<int32_t> matrix_;  // n x n, symmetric
    std::vector<FarPoint> far_after_;
    std::vector<FarPoint> far_before_;
    std::vector<size_t> offset_;  // row offsets of the triangular gap tables
    LargeTable<int32_t> gap_;
};

// The sample positions: every position up to 2000, else exactly 2000 spread
// evenly with the first always included.
std::vector<int32_t> choose_samples(int32_t count);

}  // namespace zk
