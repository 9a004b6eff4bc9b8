#include "analysis/optimise/distance_workspace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "analysis/geodesy/units.h"
#include "analysis/geodesy/utm.h"

namespace zk {

std::vector<int32_t> choose_samples(int32_t count) {
    std::vector<int32_t> chosen;
    if (count <= 0) {
        return chosen;
    }
    if (count <= kMaxSamples) {
        chosen.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            chosen[static_cast<size_t>(i)] = i;
        }
        return chosen;
    }
    chosen.reserve(kMaxSamples);
    int64_t counter = count;
    for (int32_t i = 0; i < count; ++i) {
        counter += kMaxSamples - 1;
        if (counter >= count) {
            chosen.push_back(i);
            counter -= count;
        }
    }
    return chosen;
}

namespace {

int32_t rounded_distance(double dx, double dy) {
    const double metres = std::sqrt(dx * dx + dy * dy) + 0.5;
    if (!(metres < kMaxSampleDistance)) {  // also catches NaN
        return kMaxSampleDistance;
    }
    return static_cast<int32_t>(metres);
}

}  // namespace

int DistanceWorkspace::build(std::span<const TrackPoint> points) {
    try {
        positions_ = choose_samples(static_cast<int32_t>(points.size()));
        n_ = static_cast<int>(positions_.size());
        const size_t n = static_cast<size_t>(n_);
        x_.assign(n, 0.0);
        y_.assign(n, 0.0);
        matrix_.assign(n * n, 0);
        far_after_.assign(n, FarPoint{});
        far_before_.assign(n, FarPoint{});
    } catch (const std::bad_alloc&) {
        n_ = 0;
        return -1;
    }
    if (n_ == 0) {
        return 0;
    }
    int32_t west = INT32_MAX;
    int32_t east = INT32_MIN;
    for (const TrackPoint& p : points) {
        west = std::min(west, p.longitude);
        east = std::max(east, p.longitude);
    }
    const double central = (static_cast<double>(west) + static_cast<double>(east)) / 2.0 * kSemicirclesToRadians;
    for (int k = 0; k < n_; ++k) {
        const TrackPoint& p = points[static_cast<size_t>(positions_[k])];
        tm_project_local(semicircles_to_radians(p.latitude, p.longitude), central, x_[k], y_[k]);
    }
    for (int i = 0; i < n_; ++i) {
        far_after_[i] = {0, i == n_ - 1 ? n_ - 1 : i + 1};
        far_before_[i] = {0, i == 0 ? 0 : i - 1};
    }
    // Row by row in ascending order with strict comparisons: the first maximum is kept.
    for (int i = 0; i < n_; ++i) {
        int32_t* row_i = matrix_.data() + static_cast<size_t>(i) * n_;
        for (int j = i + 1; j < n_; ++j) {
            const int32_t dist = rounded_distance(x_[j] - x_[i], y_[j] - y_[i]);
            row_i[j] = dist;
            if (dist > far_after_[i].distance) {
                far_after_[i] = {dist, j};
            }
            if (dist > far_before_[j].distance) {
                far_before_[j] = {dist, i};
            }
        }
    }
    // Mirror the upper triangle in tiles to stay within the cache.
    constexpr int kTile = 64;
    for (int i0 = 0; i0 < n_; i0 += kTile) {
        for (int j0 = i0; j0 < n_; j0 += kTile) {
            for (int i = i0; i < std::min(n_, i0 + kTile); ++i) {
                const int32_t* row_i = matrix_.data() + static_cast<size_t>(i) * n_;
                for (int j = std::max(j0, i + 1); j < std::min(n_, j0 + kTile); ++j) {
                    matrix_[static_cast<size_t>(j) * n_ + i] = row_i[j];
                }
            }
        }
    }
    return 0;
}

int DistanceWorkspace::build_gap_tables() {
    const size_t n = static_cast<size_t>(n_);
    try {
        offset_.assign(n, 0);
        for (size_t i = 1; i < n; ++i) {
            offset_[i] = offset_[i - 1] + (n - i);
        }
        gap_.assign(n * (n + 1) / 2, 0);
        gap_pair_.assign(n * (n + 1) / 2, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Walking each row from the end, a candidate replaces only when strictly smaller.
    for (int k = 0; k < n_ - 1; ++k) {
        int32_t best = INT32_MAX;
        int32_t pair = 0;
        for (int j = n_ - 1; j > k; --j) {
            const int32_t own = d(k, j);
            if (own < best) {
                best = own;
                pair = k * 65536 + j;
            }
            if (k > 0 && gap(k - 1, j) < best) {
                best = gap(k - 1, j);
                pair = gap_pair(k - 1, j);
            }
            gap_[offset_[k] + j] = best;
            gap_pair_[offset_[k] + j] = pair;
        }
    }
    return 0;
}

}  // namespace zk
