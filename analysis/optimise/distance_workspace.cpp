/*
 * Builds the coarse working set of a distance search and answers gap queries over it.
 * choose_samples picks the sample positions. build projects them onto a transverse Mercator plane
 * about the track's middle longitude, then fills the symmetric integer matrix and the far-point
 * tables in passes shared by two threads. build_gap_tables needs the finished matrix and fills
 * triangular prefix minima of start-to-finish distances. gap_pair recovers which pair gave one of
 * those minima.
 */
#include "analysis/optimise/distance_workspace.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>

#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"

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
    // Spreads the picks like a line-drawing step: each position adds 1999 and each pick subtracts
    // count, so exactly 2000 are taken and the first is at 0. With count 4000 the picks are 0, 2,
    // 4, ..., 3998.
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
    // Adding 0.5 before truncation rounds the non-negative distance to the nearest metre.
    const double metres = std::sqrt(dx * dx + dy * dy) + 0.5;
    if (!(metres < kMaxSampleDistance)) {  // also catches NaN
        return kMaxSampleDistance;
    }
    return static_cast<int32_t>(metres);
}

// Runs fn(row) for rows 0..count-1, in chunks shared by two threads.
template <typename Fn>
void for_each_row(int count, const Fn& fn) {
    std::atomic<int> next{0};
    const auto work = [&] {
        constexpr int kChunk = 16;
        // Each thread claims the next 16 rows from the shared counter until it passes count. Rows
        // therefore run in no fixed order, and calls must not touch each other's output.
        for (int first = next.fetch_add(kChunk); first < count; first = next.fetch_add(kChunk)) {
            for (int r = first; r < std::min(count, first + kChunk); ++r) {
                fn(r);
            }
        }
    };
    // The jthread joins when it leaves scope, so every row is done before for_each_row returns.
    std::jthread helper;
    try {
        helper = std::jthread(work);
    } catch (const std::system_error&) {
        // No second thread to be had: this one does all rows.
    }
    work();
}

}  // namespace

int DistanceWorkspace::build(std::span<const TrackPoint> points) {
    try {
        positions_ = choose_samples(static_cast<int32_t>(points.size()));
        n_ = static_cast<int>(positions_.size());
        const size_t n = static_cast<size_t>(n_);
        x_.assign(n, 0.0);
        y_.assign(n, 0.0);
        far_after_.assign(n, FarPoint{});
        far_before_.assign(n, FarPoint{});
    } catch (const std::bad_alloc&) {
        n_ = 0;
        return -1;
    }
    // On failure n_ is reset to 0, so sample_count() reports no samples and the searches find
    // nothing.
    if (!matrix_.allocate(static_cast<size_t>(n_) * static_cast<size_t>(n_))) {
        n_ = 0;
        return -1;
    }
    if (n_ == 0) {
        return 0;
    }
    // The longitude extent is taken over every track position, not only the samples. Averaging in
    // double avoids an int32 overflow of west + east.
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
    int32_t* const matrix = matrix_.data();
    const int n = n_;
    for_each_row(n, [&](int i) {
        int32_t* row_i = matrix + static_cast<size_t>(i) * n;
        // Each call writes only the diagonal and the upper half of its own row, so rows can run on
        // both threads.
        row_i[i] = 0;
        for (int j = i + 1; j < n; ++j) {
            row_i[j] = rounded_distance(x_[j] - x_[i], y_[j] - y_[i]);
        }
    });
    // Mirror the upper triangle in tiles to stay within the cache.
    constexpr int kTile = 64;
    // Each tile of 64 rows reads only upper entries of its own rows and writes only lower entries
    // in their columns. Tiles therefore never write the same cell or read each other's output.
    for_each_row((n + kTile - 1) / kTile, [&](int tile) {
        const int i0 = tile * kTile;
        for (int j0 = i0; j0 < n; j0 += kTile) {
            for (int i = i0; i < std::min(n, i0 + kTile); ++i) {
                const int32_t* row_i = matrix + static_cast<size_t>(i) * n;
                for (int j = std::max(j0, i + 1); j < std::min(n, j0 + kTile); ++j) {
                    matrix[static_cast<size_t>(j) * n + i] = row_i[j];
                }
            }
        }
    });
    // In ascending order with strict comparisons: the first maximum is kept.
    for_each_row(n, [&](int i) {
        const int32_t* row_i = matrix + static_cast<size_t>(i) * n;
        // The last row has no later sample, so its entry is distance 0 at itself. When every later
        // distance is 0, the index stays at i + 1.
        FarPoint after{0, i == n - 1 ? n - 1 : i + 1};
        for (int j = i + 1; j < n; ++j) {
            if (row_i[j] > after.distance) {
                after = {row_i[j], j};
            }
        }
        // Likewise, before defaults to the previous sample, or to the sample itself for row 0.
        FarPoint before{0, i == 0 ? 0 : i - 1};
        for (int j = 0; j < i; ++j) {
            if (row_i[j] > before.distance) {
                before = {row_i[j], j};
            }
        }
        far_after_[i] = after;
        far_before_[i] = before;
    });
    return 0;
}

int DistanceWorkspace::build_gap_tables() {
    const size_t n = static_cast<size_t>(n_);
    try {
        offset_.assign(n, 0);
        // Row k holds only columns k+1..n-1, so each row gets one slot fewer than the row before.
        // offset_[k] + j then places column j of row k without reaching into the next row.
        for (size_t i = 1; i < n; ++i) {
            offset_[i] = offset_[i - 1] + (n - i);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!gap_.allocate(n * (n + 1) / 2)) {
        return -1;
    }
    // Walking each row from the end, a candidate replaces only when strictly smaller.
    for (int k = 0; k < n_ - 1; ++k) {
        int32_t best = INT32_MAX;
        for (int j = n_ - 1; j > k; --j) {
            best = std::min(best, d(k, j));
            if (k > 0) {
                best = std::min(best, gap(k - 1, j));
            }
            gap_[offset_[k] + j] = best;
        }
    }
    return 0;
}

int32_t DistanceWorkspace::gap_pair(int k, int l) const {
    // Replays the recurrence of build_gap_tables over rows 0..k and columns
    // l and beyond (a column's value depends only on the columns after it and
    // on the row before), keeping the pairs: only the chosen courses ask, so
    // no table of pairs is kept.
    std::vector<int32_t> pairs(static_cast<size_t>(n_ - l), 0);
    for (int r = 0; r <= k; ++r) {
        int32_t best = INT32_MAX;
        int32_t pair = 0;
        for (int j = n_ - 1; j >= l; --j) {
            const int32_t own = d(r, j);
            // Ties keep the pair already carried from a later finish.
            if (own < best) {
                best = own;
                pair = r * 65536 + j;
            }
            // The row above replaces only when strictly smaller, so on ties the later start wins.
            // At this point pairs[j - l] still holds the row above's pair for column j.
            if (r > 0 && gap(r - 1, j) < best) {
                best = gap(r - 1, j);
                pair = pairs[static_cast<size_t>(j - l)];
            }
            pairs[static_cast<size_t>(j - l)] = pair;
        }
    }
    // pairs[0] belongs to column l. The packing decodes because n is at most 2000, below 65536.
    return pairs[0];
}

}  // namespace zk
