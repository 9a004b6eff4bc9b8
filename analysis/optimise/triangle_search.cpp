#include "analysis/optimise/triangle_search.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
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

// Turn points are taken in blocks of samples: a pair of blocks of first and
// third turn points, and within it a block of second turn points, is skipped
// when the greatest distances between the blocks cannot reach the best so far.
constexpr int kBlock = 32;
// A target no sum of two legs reaches (legs stay below kMaxSampleDistance).
constexpr int32_t kUnreachable = INT32_MAX;

// Under the setting's rule a gap at or above it refuses the pair (the other
// rule weighs the gap against each candidate's perimeter).
bool gap_too_wide(const TriangleSearchOptions& options, int32_t gap) {
    return options.rule == TriangleGapRule::kBelowSetting && gap >= options.gap_m;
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
    int blocks = 0;
    // row_max[k * blocks + b]: greatest D(k, m) over the m of block b;
    // block_max[a * blocks + b]: greatest D(k, m) over k in block a, m in block b.
    std::vector<int32_t> row_max;
    std::vector<int32_t> block_max;
    std::vector<int32_t> block_order;  // blocks of first turn points, most promising first
    std::atomic<size_t> next_block{0};
    std::atomic<int32_t> best_flat{-1};
    std::atomic<int32_t> best_fai{-1};
    std::atomic<bool> halted{false};
    std::atomic<int64_t> steps{0};
    std::mutex report_lock;
    int32_t reported_flat = -1;
    int32_t reported_fai = -1;

    int32_t rows_block_max(int a, int b) const { return block_max[static_cast<size_t>(a) * blocks + b]; }
    const int32_t* row_maxima(int k) const { return row_max.data() + static_cast<size_t>(k) * blocks; }
};

void fill_block_maxima(Shared& shared) {
    const DistanceWorkspace& ws = shared.ws;
    const int n = ws.sample_count();
    const int blocks = (n + kBlock - 1) / kBlock;
    shared.blocks = blocks;
    shared.row_max.assign(static_cast<size_t>(n) * static_cast<size_t>(blocks), 0);
    shared.block_max.assign(static_cast<size_t>(blocks) * static_cast<size_t>(blocks), 0);
    for (int k = 0; k < n; ++k) {
        const int32_t* row = ws.row(k);
        int32_t* out = shared.row_max.data() + static_cast<size_t>(k) * static_cast<size_t>(blocks);
        int32_t* block_out = shared.block_max.data() + static_cast<size_t>(k / kBlock) * static_cast<size_t>(blocks);
        for (int b = 0; b < blocks; ++b) {
            int32_t farthest = 0;
            for (int m = b * kBlock; m < std::min(n, (b + 1) * kBlock); ++m) {
                farthest = std::max(farthest, row[m]);
            }
            out[b] = farthest;
            block_out[b] = std::max(block_out[b], farthest);
        }
    }
}

// Smallest gap of any pair with k in block a and l in block b (a <= b).
int32_t least_gap(const Shared& shared, int a, int b) {
    // The gap shrinks as k moves later and l earlier; within one block the
    // pairs have no common corner, and no gap is below zero.
    return a == b ? 0 : shared.ws.gap(std::min(shared.ws.sample_count(), (a + 1) * kBlock) - 1, b * kBlock);
}

// What every pair of a block of first and a block of third turn points shares:
// the blocks of second turn points worth scanning and bounds over them.
struct BlockPair {
    int count = 0;
    std::array<int16_t, (kMaxSamples + kBlock - 1) / kBlock> middle{};
    int32_t reach = -1;  // greatest D(k, m) + D(m, l) bound over those blocks
    int32_t shortest = -1;  // greatest bound on the shorter of the two legs
};

BlockPair pair_blocks(const Shared& shared, int a, int b) {
    BlockPair pair;
    const int32_t closing = shared.rows_block_max(a, b);
    const int32_t g = least_gap(shared, a, b);
    if (gap_too_wide(shared.options, g)) {
        return pair;
    }
    const int32_t best_flat = shared.best_flat.load(std::memory_order_relaxed);
    const int32_t best_fai = shared.best_fai.load(std::memory_order_relaxed);
    for (int c = a; c <= b; ++c) {
        const int32_t first = shared.rows_block_max(a, c);
        const int32_t second = shared.rows_block_max(c, b);
        const int32_t reach = first + second;
        const int32_t shortest = std::min(first, second);
        const bool flat = reach + closing - g >= best_flat;
        const bool fai = std::min(reach + closing, (25 * std::min(shortest, closing) + 24) / 7) - g >= best_fai;
        if (flat || fai) {
            pair.middle[pair.count++] = static_cast<int16_t>(c);
            pair.reach = std::max(pair.reach, reach);
            pair.shortest = std::max(pair.shortest, shortest);
        }
    }
    return pair;
}

// Upper bound on the value of any triangle whose first turn point lies in block a.
int32_t block_bound(const Shared& shared, int a) {
    int32_t bound = -1;
    for (int b = a; b < shared.blocks; ++b) {
        const int32_t g = least_gap(shared, a, b);
        if (gap_too_wide(shared.options, g)) {
            continue;
        }
        int32_t reach = -1;
        for (int c = a; c <= b; ++c) {
            reach = std::max(reach, shared.rows_block_max(a, c) + shared.rows_block_max(c, b));
        }
        bound = std::max(bound, reach + shared.rows_block_max(a, b) - g);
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

void search_pair(Shared& shared, const BlockPair& blocks, int k, int l, TriangleHit& flat, TriangleHit& fai) {
    const DistanceWorkspace& ws = shared.ws;
    const TriangleSearchOptions& options = shared.options;
    const int32_t* row_k = ws.row(k);
    const int32_t g = ws.gap(k, l);
    int32_t floor = INT_MIN;
    if (gap_too_wide(options, g)) {
        return;
    }
    if (options.rule == TriangleGapRule::kFifthOfPerimeter) {
        floor = 5 * g - row_k[l];  // perimeter above five gaps
    }
    const int32_t closing = row_k[l];
    const int32_t flat_bound = blocks.reach + closing - g;
    // Every leg of an FAI triangle is at least 7/25 of its perimeter, so the
    // closing leg is at most 11/25 of it: 11 x (sum of the two legs) + 48
    // >= 14 x closing. Nearly straight paths from k to l hold none.
    const int32_t fai_bound = std::min(flat_bound, (25 * std::min(blocks.shortest, closing) + 24) / 7 - g);
    const int32_t fai_least_sum = std::max(0, (14 * closing - 48 + 10) / 11);
    const int32_t best_flat = shared.best_flat.load(std::memory_order_relaxed);
    const int32_t best_fai = shared.best_fai.load(std::memory_order_relaxed);
    const bool flat_open = flat_bound >= best_flat;
    const bool fai_open = fai_bound >= best_fai && blocks.reach >= fai_least_sum;
    if (!flat_open && !fai_open) {
        return;
    }
    // The greatest sum is the answer if any sum passes the floor. Where an
    // FAI triangle may still win, its sum comes from the same pass. Blocks
    // whose bounds miss both bests hold neither answer.
    const int32_t flat_target = flat_open ? best_flat - closing + g : kUnreachable;
    const int32_t fai_target = fai_open ? std::max(best_fai - closing + g, fai_least_sum) : kUnreachable;
    const int32_t fai_legs = 7 * std::max(0, best_fai + g);  // 25 x shortest leg + 24 must reach this
    const int32_t* row_l = ws.row(l);
    const int32_t* maxima_k = shared.row_maxima(k);
    const int32_t* maxima_l = shared.row_maxima(l);
    int32_t sum = -1;
    int32_t fai_sum = -1;
    for (int i = 0; i < blocks.count; ++i) {
        const int c = blocks.middle[i];
        const int32_t reach = maxima_k[c] + maxima_l[c];
        const bool open = reach >= flat_target ||
                          (reach >= fai_target && 25 * std::min(maxima_k[c], maxima_l[c]) + 24 >= fai_legs);
        const int lo = std::max(k + 1, c * kBlock);
        const int hi = std::min(l, (c + 1) * kBlock);
        if (!open || lo >= hi) {
            continue;
        }
        if (fai_open) {
            const Sums sums = both_kernels(row_k, row_l, lo, hi, closing);
            sum = std::max(sum, sums.flat);
            fai_sum = std::max(fai_sum, sums.fai);
        } else {
            sum = std::max(sum, flat_kernel(row_k, row_l, lo, hi));
        }
    }
    if (sum <= floor) {
        return;
    }
    const auto offer = [&](int32_t legs, bool is_fai, TriangleHit& hit) {
        std::atomic<int32_t>& best = is_fai ? shared.best_fai : shared.best_flat;
        const int32_t value = legs + closing - g;
        if (value < best.load(std::memory_order_relaxed)) {
            return;
        }
        const int m = last_match(row_k, row_l, k + 1, l, legs, is_fai, closing);
        if (later_or_greater(value, k, l, m, hit)) {
            hit = {true, value, k, m, l};
            raise_to(best, value);
            report(shared, hit, is_fai);
        }
    };
    if (flat_open) {
        offer(sum, false, flat);
    }
    if (fai_sum >= 0 && fai_sum > floor) {
        offer(fai_sum, true, fai);
    }
}

// Every pair with its first turn point in block a.
void search_block(Shared& shared, int a, TriangleHit& flat, TriangleHit& fai) {
    const int n = shared.ws.sample_count();
    const int k_end = std::min(n - 2, (a + 1) * kBlock);
    for (int b = a; b < shared.blocks; ++b) {
        const BlockPair blocks = pair_blocks(shared, a, b);
        if (blocks.count == 0) {
            continue;
        }
        const int l_end = std::min(n, (b + 1) * kBlock);
        for (int k = a * kBlock; k < k_end; ++k) {
            for (int l = std::max(k + 2, b * kBlock); l < l_end; ++l) {
                search_pair(shared, blocks, k, l, flat, fai);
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
            if (gap_too_wide(shared.options, g)) {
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
        const size_t slot = shared.next_block.fetch_add(1);
        if (slot >= shared.block_order.size() || shared.halted.load()) {
            return;
        }
        if (shared.options.halt != nullptr && shared.options.halt->load()) {
            shared.halted.store(true);
            return;
        }
        const int a = shared.block_order[slot];
        search_block(shared, a, flat, fai);
        if (shared.options.progress != nullptr) {
            int64_t work = 0;
            for (int k = a * kBlock; k < std::min(n - 2, (a + 1) * kBlock); ++k) {
                const int64_t width = n - k - 2;
                work += width * (width + 1) / 2;
            }
            const int64_t before = shared.steps.fetch_add(work);
            shared.options.progress->fetch_add(static_cast<int32_t>((before + work) / 1000000 - before / 1000000));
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
    fill_block_maxima(shared);
    std::vector<int32_t> bounds(static_cast<size_t>(shared.blocks));
    for (int a = 0; a < shared.blocks; ++a) {
        bounds[a] = block_bound(shared, a);
    }
    if (*std::max_element(bounds.begin(), bounds.end()) < 0) {
        // No start and finish close enough anywhere: only the halt test remains.
        result.halted = options.halt != nullptr && options.halt->load();
        return result;
    }
    // Promising blocks first so that the bounds start pruning early; the
    // outcome does not depend on the order.
    shared.block_order.resize(static_cast<size_t>(shared.blocks));
    std::iota(shared.block_order.begin(), shared.block_order.end(), 0);
    std::stable_sort(shared.block_order.begin(), shared.block_order.end(),
                     [&](int32_t a, int32_t b) { return bounds[a] > bounds[b]; });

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
            // Fewer threads: the blocks are shared among those that started.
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
