#include "analysis/optimise/triangle_search.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace zk {

namespace {

// A candidate's leg is long enough for an FAI triangle when
// leg >= perimeter * 7 / 25 (integer division), i.e. 7 * perimeter <= 25 * leg + 24.
inline bool fai_leg(int32_t leg, int32_t perimeter) { return 7 * perimeter <= 25 * leg + 24; }

// The kernels are built for AVX2 as well, chosen at load time where the
// processor has it: 32-bit max and multiply need more than SSE2.
#if defined(__x86_64__) && defined(__GNUC__)
#define ZK_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ZK_KERNEL
#endif

// Greatest a[m] + b[m] over m in [lo, hi).
ZK_KERNEL int32_t flat_kernel(const int32_t* a, const int32_t* b, int lo, int hi) {
    int32_t best = -1;
    for (int m = lo; m < hi; ++m) {
        best = std::max(best, a[m] + b[m]);
    }
    return best;
}

// The greatest sum over all m (as flat_kernel) and over the m whose three
// legs all pass the FAI test (-1 if none), in one pass over the two rows.
struct Sums {
    int32_t flat;
    int32_t fai;
};
ZK_KERNEL Sums both_kernels(const int32_t* a, const int32_t* b, int lo, int hi, int32_t closing) {
    int32_t flat = -1;
    int32_t fai = -1;
    const int32_t closing_limit = 25 * closing + 24;
    for (int m = lo; m < hi; ++m) {
        const int32_t s = a[m] + b[m];
        const int32_t limit = std::min(std::min(25 * a[m] + 24, 25 * b[m] + 24), closing_limit);
        flat = std::max(flat, s);
        fai = std::max(fai, 7 * (s + closing) <= limit ? s : -1);
    }
    return {flat, fai};
}

// The last m in [lo, hi) whose sum equals `sum` (and, for FAI, passes the test).
int last_match(const int32_t* a, const int32_t* b, int lo, int hi, int32_t sum, bool fai, int32_t closing) {
    for (int m = hi - 1; m >= lo; --m) {
        if (a[m] + b[m] != sum) {
            continue;
        }
        const int32_t perimeter = sum + closing;
        if (!fai || (fai_leg(a[m], perimeter) && fai_leg(b[m], perimeter) && fai_leg(closing, perimeter))) {
            return m;
        }
    }
    return lo;
}

bool later_or_greater(int32_t value, int32_t k, int32_t l, int32_t m, const TriangleHit& best) {
    if (!best.found || value != best.value) {
        return !best.found || value > best.value;
    }
    return std::tie(k, l, m) > std::tie(best.k, best.l, best.m);
}

void raise_to(std::atomic<int32_t>& target, int32_t value) {
    int32_t seen = target.load(std::memory_order_relaxed);
    while (value > seen && !target.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

struct Shared {
    Shared(const DistanceWorkspace& ws_, const TriangleSearchOptions& options_) : ws(ws_), options(options_) {}
    const DistanceWorkspace& ws;
    const TriangleSearchOptions& options;
    std::vector<int32_t> row_order;
    std::vector<int32_t> row_bound;
    // to_l[row_start[k] + l - k]: greatest D(m, l) over k < m < l.
    std::vector<size_t> row_start;
    LargeTable<int32_t> to_l;
    std::atomic<size_t> next_row{0};
    std::atomic<int32_t> best_flat{-1};
    std::atomic<int32_t> best_fai{-1};
    std::atomic<bool> halted{false};
    std::atomic<int64_t> steps{0};
    std::mutex report_lock;
    int32_t reported_flat = -1;
    int32_t reported_fai = -1;
};

// Fills Shared::to_l a block of columns at a time, so that both the rows of
// the matrix and the table are walked in order.
void fill_farthest_to_l(Shared& shared) {
    const DistanceWorkspace& ws = shared.ws;
    const int n = ws.sample_count();
    shared.row_start.assign(static_cast<size_t>(n), 0);
    for (int k = 1; k < n; ++k) {
        shared.row_start[k] = shared.row_start[k - 1] + static_cast<size_t>(n - (k - 1));
    }
    if (!shared.to_l.allocate(shared.row_start[n - 1] + 1)) {
        throw std::bad_alloc();  // as the vector it replaces would
    }
    constexpr int kBlock = 16;
    for (int l0 = 2; l0 < n; l0 += kBlock) {
        const int l1 = std::min(n, l0 + kBlock);
        std::array<int32_t, kBlock> farthest;
        farthest.fill(-1);
        for (int k = l1 - 3; k >= 0; --k) {
            int32_t* out = shared.to_l.data() + shared.row_start[k] - k;
            for (int l = std::max(l0, k + 2); l < l1; ++l) {
                int32_t& f = farthest[l - l0];
                f = std::max(f, ws.row(l)[k + 1]);
                out[l] = f;
            }
        }
    }
}

// Upper bound on every value of row k: the two legs to the second turn point
// cannot exceed the farthest distances from k and to l.
int32_t row_bound(const DistanceWorkspace& ws, const TriangleSearchOptions& options, int k) {
    const int n = ws.sample_count();
    int32_t bound = -1;
    const int32_t from_k = ws.far_after(k).distance;
    const int32_t* row_k = ws.row(k);
    for (int l = k + 2; l < n; ++l) {
        const int32_t g = ws.gap(k, l);
        if (options.rule == TriangleGapRule::kBelowSetting && g >= options.gap_m) {
            continue;
        }
        bound = std::max(bound, from_k + ws.far_before(l).distance + row_k[l] - g);
    }
    return bound;
}

void report(Shared& shared, const TriangleHit& hit, bool fai) {
    if (!shared.options.on_progress) {
        return;
    }
    const std::lock_guard<std::mutex> guard(shared.report_lock);
    int32_t& previous = fai ? shared.reported_fai : shared.reported_flat;
    if (hit.value - previous > (previous >> 4)) {
        previous = hit.value;
        shared.options.on_progress(hit, fai);
    }
}

void search_row(Shared& shared, int k, TriangleHit& flat, TriangleHit& fai) {
    const DistanceWorkspace& ws = shared.ws;
    const TriangleSearchOptions& options = shared.options;
    const int n = ws.sample_count();
    const int32_t* row_k = ws.row(k);
    int32_t nearest_m_max = -1;  // greatest D(k, m) for k < m < l
    const int32_t* to_l = shared.to_l.data() + shared.row_start[k] - k;
    for (int l = k + 2; l < n; ++l) {
        nearest_m_max = std::max(nearest_m_max, row_k[l - 1]);
        const int32_t g = ws.gap(k, l);
        int32_t floor = INT_MIN;
        if (options.rule == TriangleGapRule::kBelowSetting) {
            if (g >= options.gap_m) {
                continue;
            }
        } else {
            floor = 5 * g - row_k[l];  // perimeter above five gaps
        }
        const int32_t closing = row_k[l];
        const int32_t farthest_to_l = to_l[l];
        const int32_t flat_bound = nearest_m_max + farthest_to_l + closing - g;
        // Every leg of an FAI triangle is at least 7/25 of its perimeter.
        const int32_t shortest_cap = std::min({closing, nearest_m_max, farthest_to_l});
        const int32_t fai_bound = std::min(flat_bound, (25 * shortest_cap + 24) / 7 - g);
        const int32_t* row_l = ws.row(l);
        const bool flat_open = flat_bound >= shared.best_flat.load(std::memory_order_relaxed);
        const bool fai_open = fai_bound >= shared.best_fai.load(std::memory_order_relaxed);
        if (!flat_open && !fai_open) {
            continue;
        }
        // The greatest sum is the answer if any sum passes the floor. Where
        // an FAI triangle may still win, its sum comes from the same pass.
        int32_t sum = -1;
        int32_t fai_sum = -1;
        if (fai_open) {
            const Sums sums = both_kernels(row_k, row_l, k + 1, l, closing);
            sum = sums.flat;
            fai_sum = sums.fai;
        } else {
            sum = flat_kernel(row_k, row_l, k + 1, l);
        }
        if (sum <= floor) {
            continue;
        }
        if (flat_open) {
            const int32_t value = sum + closing - g;
            if (value >= shared.best_flat.load(std::memory_order_relaxed)) {
                const int m = last_match(row_k, row_l, k + 1, l, sum, false, closing);
                if (later_or_greater(value, k, l, m, flat)) {
                    flat = {true, value, k, m, l};
                    raise_to(shared.best_flat, value);
                    report(shared, flat, false);
                }
            }
        }
        // Two legs of at least 28% each against a closing leg of at most 44%
        // need 11 x (their sum) + 48 >= 14 x closing: a nearly straight
        // path from k to l can hold no FAI triangle.
        if (11 * int64_t{sum} + 48 < 14 * int64_t{closing} ||
            std::min(sum + closing, (25 * closing + 24) / 7) - g < shared.best_fai.load(std::memory_order_relaxed)) {
            continue;
        }
        if (fai_sum >= 0 && fai_sum > floor) {
            const int32_t value = fai_sum + closing - g;
            if (value >= shared.best_fai.load(std::memory_order_relaxed)) {
                const int m = last_match(row_k, row_l, k + 1, l, fai_sum, true, closing);
                if (later_or_greater(value, k, l, m, fai)) {
                    fai = {true, value, k, m, l};
                    raise_to(shared.best_fai, value);
                    report(shared, fai, true);
                }
            }
        }
    }
}

// Values of real candidates among every stride-th sample: lower bounds for
// the final bests that let the bounds prune from the first row on.
void seed_bests(Shared& shared) {
    const DistanceWorkspace& ws = shared.ws;
    const int n = ws.sample_count();
    const int stride = std::max(1, n / 150);
    int32_t flat = -1;
    int32_t fai = -1;
    for (int k = 0; k < n; k += stride) {
        for (int l = k + 2 * stride; l < n; l += stride) {
            const int32_t g = ws.gap(k, l);
            const int32_t closing = ws.d(k, l);
            if (shared.options.rule == TriangleGapRule::kBelowSetting && g >= shared.options.gap_m) {
                continue;
            }
            for (int m = k + stride; m < l; m += stride) {
                const int32_t a = ws.d(k, m);
                const int32_t b = ws.d(m, l);
                const int32_t perimeter = a + b + closing;
                if (shared.options.rule == TriangleGapRule::kFifthOfPerimeter && perimeter <= 5 * g) {
                    continue;
                }
                flat = std::max(flat, perimeter - g);
                if (fai_leg(a, perimeter) && fai_leg(b, perimeter) && fai_leg(closing, perimeter)) {
                    fai = std::max(fai, perimeter - g);
                }
            }
        }
    }
    shared.best_flat.store(flat);
    shared.best_fai.store(fai);
}

void worker(Shared& shared, TriangleHit& flat, TriangleHit& fai) {
    const int n = shared.ws.sample_count();
    for (;;) {
        const size_t slot = shared.next_row.fetch_add(1);
        if (slot >= shared.row_order.size() || shared.halted.load()) {
            return;
        }
        if (shared.options.halt != nullptr && shared.options.halt->load()) {
            shared.halted.store(true);
            return;
        }
        const int k = shared.row_order[slot];
        if (shared.row_bound[k] >= shared.best_flat.load(std::memory_order_relaxed) ||
            shared.row_bound[k] >= shared.best_fai.load(std::memory_order_relaxed)) {
            search_row(shared, k, flat, fai);
        }
        if (shared.options.progress != nullptr) {
            const int64_t width = n - k - 2;
            const int64_t before = shared.steps.fetch_add(width * (width + 1) / 2);
            const int64_t after = before + width * (width + 1) / 2;
            shared.options.progress->fetch_add(static_cast<int32_t>(after / 1000000 - before / 1000000));
        }
    }
}

}  // namespace

int32_t greatest_detour(const DistanceWorkspace& ws, int k, int l, int& m) {
    m = k;
    if (l <= k + 1) {
        return -1;
    }
    const int32_t sum = flat_kernel(ws.row(k), ws.row(l), k + 1, l);
    m = last_match(ws.row(k), ws.row(l), k + 1, l, sum, false, 0);
    return sum;
}

TriangleSearchResult search_triangles(const DistanceWorkspace& ws, const TriangleSearchOptions& options) {
    TriangleSearchResult result;
    const int n = ws.sample_count();
    if (n < 3) {
        return result;
    }
    Shared shared(ws, options);
    shared.row_bound.resize(static_cast<size_t>(n), -1);
    shared.row_order.resize(static_cast<size_t>(n - 2));
    bool any_pair = false;
    for (int k = 0; k < n - 2; ++k) {
        shared.row_bound[k] = row_bound(ws, options, k);
        any_pair = any_pair || shared.row_bound[k] >= 0;
    }
    if (!any_pair) {
        // No start and finish close enough anywhere: only the halt test remains.
        result.halted = options.halt != nullptr && options.halt->load();
        return result;
    }
    fill_farthest_to_l(shared);
    // Promising rows first so that the bounds start pruning early; the
    // outcome does not depend on the order.
    std::iota(shared.row_order.begin(), shared.row_order.end(), 0);
    std::stable_sort(shared.row_order.begin(), shared.row_order.end(),
                     [&](int32_t a, int32_t b) { return shared.row_bound[a] > shared.row_bound[b]; });

    seed_bests(shared);
    int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, 8);
    std::vector<TriangleHit> flats(static_cast<size_t>(threads));
    std::vector<TriangleHit> fais(static_cast<size_t>(threads));
    {
        std::vector<std::jthread> pool;
        try {
            for (int t = 1; t < threads; ++t) {
                pool.emplace_back([&shared, &flats, &fais, t] { worker(shared, flats[t], fais[t]); });
            }
        } catch (const std::system_error&) {
            // Fewer threads: the rows are shared among those that started.
        }
        worker(shared, flats[0], fais[0]);
    }
    result.halted = shared.halted.load();
    if (result.halted) {
        return result;
    }
    for (int t = 0; t < threads; ++t) {
        if (flats[t].found && later_or_greater(flats[t].value, flats[t].k, flats[t].l, flats[t].m, result.flat)) {
            result.flat = flats[t];
        }
        if (fais[t].found && later_or_greater(fais[t].value, fais[t].k, fais[t].l, fais[t].m, result.fai)) {
            result.fai = fais[t];
        }
    }
    return result;
}

}  // namespace zk
