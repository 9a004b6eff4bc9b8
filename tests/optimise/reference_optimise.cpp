/*
 * Searches a track by brute force for the longest free courses through 2 to 5 points and, when a
 * gap limit is given, for the best out-and-return, flat triangle and FAI triangle. build thins the
 * track to at most 2000 samples and projects them onto a local transverse Mercator plane. It then
 * fills integer-metre tables: pairwise distances, the farthest earlier and later sample of each
 * sample, and the smallest start–finish gap. optimise picks winners from these coarse tables by
 * sample index. free_result and triangle_result, and the out-and-return block in optimise, refine
 * each winner through fine, which shifts every point by up to ±2 full-track indices and scores it
 * with geo.
 */
#include "tests/optimise/reference_optimise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geodesy/distance.h"
#include "core/geodesy/utm.h"

namespace zk::reference {

namespace {

// D, G and W store only cells with j > i. Row i starts at offset[i] and is indexed by j, and
// offsets grow by n − i, so rows pack without overlapping. fa/fa_i hold each sample's farthest
// later sample, and fb/fb_i its farthest earlier one.
struct Tables {
    int n = 0;
    std::vector<int32_t> pos;
    std::vector<int64_t> offset;
    std::vector<int32_t> D, G, W;
    std::vector<int32_t> fa, fa_i, fb, fb_i;
    int32_t d(int i, int j) const { return D[offset[i] + j]; }
    int32_t g(int i, int j) const { return G[offset[i] + j]; }
    int32_t w(int i, int j) const { return W[offset[i] + j]; }
};

// A nonzero status from geo_distance turns into a distance of 0 rather than an error.
double geo(std::span<const TrackPoint> p, int a, int b) {
    double out = 0.0;
    if (geo_distance(semicircles_to_radians(p[a].latitude, p[a].longitude),
                     semicircles_to_radians(p[b].latitude, p[b].longitude), out) != 0) {
        return 0.0;
    }
    return out;
}

Tables build(std::span<const TrackPoint> p) {
    Tables t;
    const int count = static_cast<int>(p.size());
    // Above 2000 points an accumulator picks exactly 2000 evenly spread samples, starting with
    // point 0. For example, with count 4000 the counter runs 5999 (pick, 1999), 3998 (skip), 5997
    // (pick), and so on, so every even index is picked.
    if (count <= 2000) {
        for (int i = 0; i < count; ++i) t.pos.push_back(i);
    } else {
        int64_t counter = count;
        for (int i = 0; i < count; ++i) {
            counter += 1999;
            if (counter >= count) {
                t.pos.push_back(i);
                counter -= count;
            }
        }
    }
    t.n = static_cast<int>(t.pos.size());
    const int n = t.n;
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (const TrackPoint& q : p) {
        lo = std::min(lo, q.longitude);
        hi = std::max(hi, q.longitude);
    }
    // The central meridian lies midway between the extreme longitudes of all points, not only of
    // the samples.
    const double central = (double(lo) + double(hi)) / 2.0 * kSemicirclesToRadians;
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; ++k) {
        const TrackPoint& q = p[t.pos[k]];
        tm_project_local(semicircles_to_radians(q.latitude, q.longitude), central, x[k], y[k]);
    }
    t.offset.assign(n, 0);
    for (int i = 1; i < n; ++i) t.offset[i] = t.offset[i - 1] + (n - (i - 1) - 1);
    // n(n+1)/2 cells is enough for the last row's highest index, offset[n−1] + n − 1.
    const size_t cells = size_t(n) * (n + 1) / 2;
    t.D.assign(cells, 0);
    t.G.assign(cells, 0);
    t.W.assign(cells, 0);
    t.fa.assign(n, 0);
    t.fb.assign(n, 0);
    t.fa_i.assign(n, 0);
    t.fb_i.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        // These defaults remain when every distance from a sample is 0, because the strict > below
        // then never fires.
        t.fa_i[i] = i == n - 1 ? n - 1 : i + 1;
        t.fb_i[i] = i == 0 ? 0 : i - 1;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            // Adding 0.5 before truncating rounds to the nearest metre. The clamp also catches
            // NaN, because !(v < limit) is true for it. It keeps three summed legs, at most 2.4e8,
            // inside int32.
            double v = std::sqrt((x[j] - x[i]) * (x[j] - x[i]) + (y[j] - y[i]) * (y[j] - y[i])) + 0.5;
            if (!(v < 80000000.0)) v = 80000000.0;
            const int32_t dist = int32_t(v);
            t.D[t.offset[i] + j] = dist;
            // The strict comparison keeps the earliest of several equally far samples.
            if (dist > t.fa[i]) { t.fa[i] = dist; t.fa_i[i] = j; }
            if (dist > t.fb[j]) { t.fb[j] = dist; t.fb_i[j] = i; }
        }
    }
    // Gap tables.
    for (int j = n - 1; j >= 1; --j) {
        // Row 0 of G holds the smallest d(0, j') over j' ≥ j, and W holds that j'. On a tie, the
        // later j' wins because the test is !(<).
        int32_t best = t.d(0, j), best_w = j;
        if (j < n - 1 && !(t.d(0, j) < t.g(0, j + 1))) {
            best = t.g(0, j + 1);
            best_w = t.w(0, j + 1);
        }
        t.G[t.offset[0] + j] = best;
        t.W[t.offset[0] + j] = best_w;
    }
    for (int k = 1; k < n; ++k) {
        for (int j = n - 1; j >= k + 1; --j) {
            int32_t best;
            int32_t best_w;
            if (j == n - 1) {
                best = t.d(k, j);
                // W packs the start sample × 65536 + the finish sample; samples never exceed 2000,
                // so both fit. For example, 3 × 65536 + 17 means start 3 and finish 17.
                best_w = k * 65536 + j;
            } else {
                best = t.g(k, j + 1);
                best_w = t.w(k, j + 1);
                if (t.d(k, j) < best) { best = t.d(k, j); best_w = k * 65536 + j; }
            }
            // This step makes G(k, j) the smallest gap over every start ≤ k and every finish ≥ j,
            // carried down from row k − 1.
            if (t.g(k - 1, j) < best) { best = t.g(k - 1, j); best_w = t.w(k - 1, j); }
            t.G[t.offset[k] + j] = best;
            t.W[t.offset[k] + j] = best_w;
        }
    }
    return t;
}

using Course = std::array<int32_t, 5>;

// Nested -2..+2 moves of each point; returns whether any combination was accepted.
template <typename Measure>
bool fine(std::span<const TrackPoint> p, const Course& start, int count, Measure measure, Course& best,
          double& best_value) {
    // best_value starts at 0 and ties use >=, so a zero-valued combination still counts as found,
    // and among equal values the last one tried wins.
    best_value = 0.0;
    bool found = false;
    const int size = static_cast<int>(p.size());
    Course c{};
    auto rec = [&](auto&& self, int q) -> void {
        if (q == count) {
            double value = 0.0;
            if (measure(c, value) && value >= best_value) {
                best_value = value;
                best = c;
                found = true;
            }
            return;
        }
        for (int idx = start[q] - 2; idx <= start[q] + 2; ++idx) {
            // The upper bound leaves room for the count − q − 1 points still to place, each with a
            // higher index.
            if (idx < 0 || idx > size - count + q) continue;
            // Indices must rise strictly from point to point.
            if (q > 0 && idx <= c[q - 1]) continue;
            c[q] = idx;
            self(self, q + 1);
        }
    };
    rec(rec, 0);
    return found;
}

FreeCourse free_result(std::span<const TrackPoint> p, const Tables& t, Course samples, int count) {
    Course start{};
    // The table indices are sample numbers, so t.pos maps them back to track indices before
    // refining.
    for (int q = 0; q < count; ++q) start[q] = t.pos[samples[q]];
    Course best{};
    double value = 0.0;
    fine(p, start, count,
         [&](const Course& c, double& v) {
             v = 0.0;
             for (int q = 0; q + 1 < count; ++q) v += geo(p, c[q], c[q + 1]);
             return true;
         },
         best, value);
    FreeCourse r;
    // The measure below always accepts, so best holds the longest refined course whenever any
    // combination fits in the track.
    for (int q = 0; q < count; ++q) r.points[q] = best[q];
    for (int q = 0; q + 1 < count; ++q) {
        r.legs[q] = geo(p, best[q], best[q + 1]);
        r.total += r.legs[q];
    }
    return r;
}

Triangle triangle_result(std::span<const TrackPoint> p, const Tables& t, int k, int m, int l, double gap_m,
                         bool fai) {
    const int32_t w = t.w(k, l);
    // The start and finish come from the gap table's packed cell for corners k and l, decoded as
    // the sample number ÷ 65536 and the sample number % 65536.
    Course chosen = {t.pos[w / 65536], t.pos[k], t.pos[m], t.pos[l], t.pos[w % 65536]};
    Course best{};
    double value = 0.0;
    const bool ok = fine(p, chosen, 5,
                         [&](const Course& c, double& v) {
                             const double a = geo(p, c[1], c[2]);
                             const double b = geo(p, c[2], c[3]);
                             const double cl = geo(p, c[3], c[1]);
                             const double gap = geo(p, c[0], c[4]);
                             const double per = a + b + cl;
                             v = per - gap;
                             if (!(gap < gap_m)) return false;
                             // This is the FAI rule: every leg must be at least 28% of the
                             // perimeter, and refined candidates whose gap reaches gap_m are
                             // rejected.
                             return !fai || (a >= 0.28 * per && b >= 0.28 * per && cl >= 0.28 * per);
                         },
                         best, value);
    // If refinement finds nothing acceptable or nothing positive, the coarse course is kept.
    if (ok && value > 0.0) chosen = best;
    Triangle r;
    r.start = chosen[0];
    r.turns = {chosen[1], chosen[2], chosen[3]};
    r.finish = chosen[4];
    r.legs = {geo(p, chosen[1], chosen[2]), geo(p, chosen[2], chosen[3]), geo(p, chosen[3], chosen[1])};
    r.gap = geo(p, chosen[0], chosen[4]);
    r.distance = r.legs[0] + r.legs[1] + r.legs[2] - r.gap;
    return r;
}

}  // namespace

DistanceResults optimise(std::span<const TrackPoint> p, uint32_t gap_m) {
    DistanceResults r;
    const Tables t = build(p);
    const int n = t.n;
    // 2 points
    {
        int32_t best = -1;
        int bi = -1;
        for (int i = 0; i <= n - 2; ++i)
            if (t.fa[i] >= best) { best = t.fa[i]; bi = i; }
        if (bi >= 0) r.two_points = free_result(p, t, {bi, t.fa_i[bi]}, 2);
    }
    // 3 points
    {
        int32_t best = -1;
        int bm = -1;
        for (int m = 1; m <= n - 2; ++m)
            if (t.fb[m] + t.fa[m] >= best) { best = t.fb[m] + t.fa[m]; bm = m; }
        if (bm >= 0) r.three_points = free_result(p, t, {t.fb_i[bm], bm, t.fa_i[bm]}, 3);
    }
    // 4 points
    {
        int32_t best = -1;
        int ba = -1, bb = -1;
        for (int a = 1; a <= n - 3; ++a)
            for (int b = a + 1; b <= n - 2; ++b) {
                const int32_t v = t.fb[a] + t.d(a, b) + t.fa[b];
                if (v >= best) { best = v; ba = a; bb = b; }
            }
        if (ba >= 0) r.four_points = free_result(p, t, {t.fb_i[ba], ba, bb, t.fa_i[bb]}, 4);
    }
    // 5 points
    {
        int32_t best = -1;
        Course bc{};
        bool any = false;
        // For each middle point, the best left pair and the best right pair are chosen
        // independently, and their sum is compared.
        for (int m = 2; m <= n - 3; ++m) {
            int32_t left = -1, right = -1;
            int lj = 0, rk = 0;
            for (int j = 1; j <= m - 1; ++j)
                if (t.fb[j] + t.d(j, m) >= left) { left = t.fb[j] + t.d(j, m); lj = j; }
            for (int k = m + 1; k <= n - 2; ++k)
                if (t.d(m, k) + t.fa[k] >= right) { right = t.d(m, k) + t.fa[k]; rk = k; }
            if (left + right >= best) {
                best = left + right;
                bc = {t.fb_i[lj], lj, m, rk, t.fa_i[rk]};
                any = true;
            }
        }
        if (any) r.five_points = free_result(p, t, bc, 5);
    }
    // A gap limit of 0 disables the closed courses, so only the free distances are returned.
    if (gap_m == 0) return r;
    // Out-and-return
    {
        int32_t best = -999999999;
        Course bc{};
        for (int i = 0; i <= n - 3; ++i)
            for (int j = i + 2; j <= n - 1; ++j) {
                // Widening to int64 keeps a gap_m above INT32_MAX from wrapping.
                if (!(int64_t(t.d(i, j)) < int64_t(gap_m))) continue;
                for (int k = i + 1; k <= j - 1; ++k) {
                    // The score is the out leg counted twice minus the start–finish gap; results
                    // are kept only when the best score reaches 0.
                    const int32_t v = 2 * t.d(i, k) - t.d(i, j);
                    if (v >= best) { best = v; bc = {i, k, j}; }
                }
            }
        if (best >= 0) {
            Course chosen = {t.pos[bc[0]], t.pos[bc[1]], t.pos[bc[2]]};
            Course fb{};
            double value = 0.0;
            const bool ok = fine(p, chosen, 3,
                                 [&](const Course& c, double& v) {
                                     const double out = geo(p, c[0], c[1]);
                                     const double gap = geo(p, c[0], c[2]);
                                     v = 2.0 * out - gap;
                                     return double(gap_m) >= gap;
                                 },
                                 fb, value);
            if (ok && value > 0.0) chosen = fb;
            OutAndReturn& o = r.out_and_return;
            o.start = chosen[0];
            o.turn = chosen[1];
            o.finish = chosen[2];
            o.out_leg = geo(p, chosen[0], chosen[1]);
            o.gap = geo(p, chosen[0], chosen[2]);
            o.distance = 2.0 * o.out_leg - o.gap;
        }
    }
    // Triangles: the FAI test is applied to every candidate on its own.
    {
        int32_t flat = -1, fai = -1;
        int fk = 0, fm = 0, fl = 0, ak = 0, am = 0, al = 0;
        for (int k = 0; k <= n - 3; ++k)
            for (int l = k + 2; l <= n - 1; ++l) {
                // g(k, l) is the smallest gap between any start at or before corner k and any
                // finish at or after corner l.
                const int32_t gap = t.g(k, l);
                if (!(int64_t(gap) < int64_t(gap_m))) continue;
                for (int m = k + 1; m <= l - 1; ++m) {
                    const int32_t a = t.d(k, m), b = t.d(m, l), c = t.d(k, l);
                    const int32_t per = a + b + c;
                    const int32_t v = per - gap;
                    if (v >= flat) { flat = v; fk = k; fm = m; fl = l; }
                    // Integer 28%: for example, a perimeter of 100000 gives a minimum leg of
                    // 28000. Even 2.4e8 × 7 stays inside int32.
                    const int32_t least = per * 7 / 25;
                    if (v >= fai && a >= least && b >= least && c >= least) { fai = v; ak = k; am = m; al = l; }
                }
            }
        if (flat >= 0) r.flat_triangle = triangle_result(p, t, fk, fm, fl, gap_m, false);
        if (fai >= 0) r.fai_triangle = triangle_result(p, t, ak, am, al, gap_m, true);
    }
    return r;
}

}  // namespace zk::reference
