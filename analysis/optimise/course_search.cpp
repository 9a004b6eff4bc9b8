/*
 * Finds the best coarse course of each kind by scanning the workspace's integer distance matrix
 * and its far-point tables. Values are sums of rounded sample distances. The free searches report
 * found false when there are fewer samples than their course has points (2, 3, 4 or 5), and the
 * out-and-return search does so below 3 samples.
 */
#include "analysis/optimise/course_search.h"

namespace zk {

CoarseCourse best_two_points(const DistanceWorkspace& ws) {
    CoarseCourse best;
    const int n = ws.sample_count();
    for (int i = 0; i <= n - 2; ++i) {
        // far_after(i) is the farthest later sample, so one pass over the starts gives the longest
        // single leg.
        if (!best.found || ws.far_after(i).distance >= best.value) {
            best.found = true;
            best.value = ws.far_after(i).distance;
            best.samples = {i, ws.far_after(i).index, 0, 0, 0};
        }
    }
    return best;
}

CoarseCourse best_three_points(const DistanceWorkspace& ws) {
    CoarseCourse best;
    const int n = ws.sample_count();
    for (int m = 1; m <= n - 2; ++m) {
        // Given the middle m, the best start and finish are independent: the farthest earlier
        // sample and the farthest later one.
        const int32_t value = ws.far_before(m).distance + ws.far_after(m).distance;
        if (!best.found || value >= best.value) {
            best.found = true;
            best.value = value;
            best.samples = {ws.far_before(m).index, m, ws.far_after(m).index, 0, 0};
        }
    }
    return best;
}

CoarseCourse best_four_points(const DistanceWorkspace& ws) {
    CoarseCourse best;
    const int n = ws.sample_count();
    for (int a = 1; a <= n - 3; ++a) {
        const int32_t before = ws.far_before(a).distance;
        const int32_t* row_a = ws.row(a);
        for (int b = a + 1; b <= n - 2; ++b) {
            // With both inner points fixed, the outer legs are independent, so far_before(a) and
            // far_after(b) close the course and the search stays O(n^2).
            const int32_t value = before + row_a[b] + ws.far_after(b).distance;
            if (!best.found || value >= best.value) {
                best.found = true;
                best.value = value;
                best.samples = {ws.far_before(a).index, a, b, ws.far_after(b).index, 0};
            }
        }
    }
    return best;
}

CoarseCourse best_five_points(const DistanceWorkspace& ws) {
    CoarseCourse best;
    const int n = ws.sample_count();
    // For a fixed middle m, the left half (start, j, m) and the right half (m, k, finish) share no
    // choice. Each half is maximised on its own, which gives O(n^2) instead of O(n^3). left and
    // right start at -1, so the first j and k are always taken, since rounded distances are not
    // negative.
    for (int m = 2; m <= n - 3; ++m) {
        const int32_t* row_m = ws.row(m);
        int32_t left = -1;
        int left_j = 0;
        for (int j = 1; j <= m - 1; ++j) {
            const int32_t value = ws.far_before(j).distance + row_m[j];
            if (value >= left) {
                left = value;
                left_j = j;
            }
        }
        int32_t right = -1;
        int right_k = 0;
        for (int k = m + 1; k <= n - 2; ++k) {
            const int32_t value = row_m[k] + ws.far_after(k).distance;
            if (value >= right) {
                right = value;
                right_k = k;
            }
        }
        if (!best.found || left + right >= best.value) {
            best.found = true;
            best.value = left + right;
            best.samples = {ws.far_before(left_j).index, left_j, m, right_k, ws.far_after(right_k).index};
        }
    }
    return best;
}

CoarseCourse best_out_and_return(const DistanceWorkspace& ws, int64_t gap_m) {
    CoarseCourse best;
    // Starts far below any real value, so the first qualifying course is taken even when 2 x out
    // leg - gap is negative.
    best.value = -999999999;
    const int n = ws.sample_count();
    for (int i = 0; i <= n - 3; ++i) {
        const int32_t* row_i = ws.row(i);
        // For each finish the best turn point is the last farthest sample
        // strictly between start and finish: keep it as a running maximum.
        int32_t farthest = -1;
        int farthest_k = i + 1;
        for (int j = i + 2; j <= n - 1; ++j) {
            // The turn candidate j-1 joins the running maximum before the finish test, so samples
            // rejected as finishes still serve as turn points. The >= test keeps the later of
            // equal turns.
            if (row_i[j - 1] >= farthest) {
                farthest = row_i[j - 1];
                farthest_k = j - 1;
            }
            // Finishes at or beyond the gap are skipped, because the start-to-finish distance must
            // stay strictly below gap_m.
            if (row_i[j] >= gap_m) {
                continue;
            }
            // E.g. an out leg of 5000 m and a gap of 300 m give 2 x 5000 - 300 = 9700.
            const int32_t value = 2 * farthest - row_i[j];
            if (value >= best.value) {
                best.value = value;
                best.samples = {i, farthest_k, j, 0, 0};
                best.found = true;
            }
        }
    }
    // A best value below 0 counts as not found.
    best.found = best.found && best.value >= 0;
    return best;
}

}  // namespace zk
