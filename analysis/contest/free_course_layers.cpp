#include "analysis/contest/free_course_layers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace zk::contest {

namespace {

// Rounding of the sums in a bound, kept well below the slack of the chord bound.
constexpr double kBoundMargin = 1e-4;
constexpr double kTightestRadius = 6335000.0;  // as in the chord bounds

struct Path {
    double value = 0;
    std::array<int32_t, 5> fixes{};
};

Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const Point3& a) { return std::sqrt(dot(a, a)); }

// What a tree node knows of the paths ending at its fixes: their longest,
// and a plane through the path at its middle fix m with the paths at most
// `above` over it: value(i) <= value(m) + above + slope . (p_i - p_m).
// Along a straight glide the plane follows the paths closely, so the bound
// below stays tight where the plain one (longest path + farthest corner)
// cannot tell the fixes apart.
struct NodeSummary {
    double most = 0;
    double above = 0;
    double radius = 0;  // of the fixes around m
    Point3 slope;
};

// Fixes handed to a thread at a time when a layer is shared among threads.
constexpr int32_t kChunk = 256;

class Layers {
public:
    Layers(const FixTree& tree) : tree_(tree), n_(tree.size()), drift_(static_cast<size_t>(n_), 0.0) {
        for (int32_t j = 1; j < n_; ++j) {
            const Point3 step = minus(tree_.point(j), tree_.point(j - 1));
            drift_[static_cast<size_t>(j)] = drift_[static_cast<size_t>(j) - 1] + geodesic_upper_bound(norm(step));
        }
    }

    CourseHit run(int points, double at_least, const std::atomic<bool>* halt, bool& halted) {
        // One table of known bounds per thread, kept from layer to layer.
        const int threads =
            n_ < 4 * kChunk ? 1 : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
        known_.assign(static_cast<size_t>(threads), KnownBounds(static_cast<size_t>(tree_.node_count())));
        std::vector<Path> layer(static_cast<size_t>(n_));
        for (int32_t j = 0; j < n_; ++j) layer[static_cast<size_t>(j)].fixes[0] = j;
        for (int k = 1; k < points; ++k) {
            summarise(layer, k);
            std::vector<Path> next(static_cast<size_t>(n_));
            // The last leg: only paths that reach the course known already.
            if (!extend(layer, k, k + 1 == points ? at_least : 0.0, next, halt)) {
                halted = true;
                return {};
            }
            layer = std::move(next);
        }
        CourseHit best;
        for (const Path& p : layer) {
            if (p.value > 0 && (!best.found || p.value > best.value || (p.value == best.value && p.fixes < best.fixes))) {
                best.found = true;
                best.value = best.length = p.value;
                best.fixes = p.fixes;
                best.count = points;
            }
        }
        return best;
    }

private:
    // The paths of k legs ending at every fix. Each depends only on the paths
    // of k-1 legs, so the fixes are shared among threads in chunks and the
    // outcome is the same for any split. False when halted.
    bool extend(const std::vector<Path>& layer, int k, double floor, std::vector<Path>& next,
                const std::atomic<bool>* halt) {
        std::atomic<int32_t> next_chunk{0};
        std::atomic<bool> stopped{false};
        const auto work = [&](KnownBounds& known) {
            // Each thread takes its chunks in order, so its fixes only move on.
            std::fill(known.bound.begin(), known.bound.end(), std::numeric_limits<double>::infinity());
            for (int32_t first = next_chunk.fetch_add(kChunk); first < n_; first = next_chunk.fetch_add(kChunk)) {
                if (stopped.load(std::memory_order_relaxed) ||
                    (halt != nullptr && halt->load(std::memory_order_relaxed))) {
                    stopped.store(true);
                    return;
                }
                // The path to the fix before tells where the next one likely starts.
                int32_t hint = 0;
                for (int32_t j = first; j < std::min(n_, first + kChunk); ++j) {
                    const Path& path = next[static_cast<size_t>(j)] = longest_to(layer, k, j, hint, floor, known);
                    if (path.value >= 0) hint = path.fixes[static_cast<size_t>(k) - 1];
                }
            }
        };
        {
            std::vector<std::jthread> helpers;
            try {
                for (size_t t = 1; t < known_.size(); ++t) helpers.emplace_back(work, std::ref(known_[t]));
            } catch (const std::system_error&) {
                // Fewer threads: the chunks go to those that started.
            }
            work(known_[0]);
        }
        return !stopped.load();
    }

    // The node summaries of paths of k-1 legs.
    void summarise(const std::vector<Path>& layer, int k) {
        summary_.assign(static_cast<size_t>(tree_.node_count()), NodeSummary{});
        for (int32_t id = 0; id < tree_.node_count(); ++id) {
            const TreeNode& node = tree_.node(id);
            NodeSummary& s = summary_[static_cast<size_t>(id)];
            const int32_t m = middle(node);
            const Point3& pm = tree_.point(m);
            const double vm = layer[static_cast<size_t>(m)].value;
            if (k >= 2) {
                // Paths grow along their last leg: the slope points that way.
                const int32_t before = layer[static_cast<size_t>(m)].fixes[static_cast<size_t>(k) - 2];
                const Point3 leg = minus(pm, tree_.point(before));
                const double length = norm(leg);
                if (length > 0) s.slope = {leg.x / length, leg.y / length, leg.z / length};
            }
            s.most = vm;
            for (int32_t i = node.lo; i <= node.hi; ++i) {
                const Point3 q = minus(tree_.point(i), pm);
                const double v = layer[static_cast<size_t>(i)].value;
                s.most = std::max(s.most, v);
                s.above = std::max(s.above, v - vm - dot(s.slope, q));
                s.radius = std::max(s.radius, norm(q));
            }
        }
    }

    static int32_t middle(const TreeNode& node) { return node.lo + (node.hi - node.lo) / 2; }

    // Never below value(i) + distance(i, j) for any fix i of the node.
    // Stops early once it is below `floor`.
    double bound(const std::vector<Path>& layer, int32_t id, int32_t j, double floor) const {
        const TreeNode& node = tree_.node(id);
        const NodeSummary& s = summary_[static_cast<size_t>(id)];
        const Point3& pj = tree_.point(j);
        const auto plain = [&] { return s.most + geodesic_upper_bound(box_max_chord(node.box, Box3{pj, pj})); };
        if (node.leaf()) return plain();
        const int32_t m = middle(node);
        const Point3& pm = tree_.point(m);
        const Point3 to_m = minus(pm, pj);
        const double d = norm(to_m);
        const double r = s.radius;
        if (d < 4.0 * r) return plain();
        // chord(i, j) <= d + u.q + r^2 / 2d with u the direction j -> m and
        // q = p_i - p_m; the geodesic bound rises with slope 1 to 1 + excess.
        const double reach = r + r * r / (2.0 * d);
        const double half = (d + reach) / (2.0 * kTightestRadius);
        if (half >= 0.5) return plain();
        const double excess = geodesic_upper_bound_slope(d + reach) - 1.0;
        const Point3 w{s.slope.x + to_m.x / d, s.slope.y + to_m.y / d, s.slope.z + to_m.z / d};
        // The largest w.q over the box of the node.
        const double lean = std::max(w.x * (node.box.lo.x - pm.x), w.x * (node.box.hi.x - pm.x)) +
                            std::max(w.y * (node.box.lo.y - pm.y), w.y * (node.box.hi.y - pm.y)) +
                            std::max(w.z * (node.box.lo.z - pm.z), w.z * (node.box.hi.z - pm.z));
        const double along = layer[static_cast<size_t>(m)].value + s.above + lean + geodesic_upper_bound(d) +
                             r * r / (2.0 * d) + excess * reach + kBoundMargin;
        return along < floor ? along : std::min(plain(), along);
    }

    // Bounds a thread worked out for earlier fixes. A bound for fix j0 holds
    // for a later fix j once raised by the track's length from j0 to j (every
    // path into the node is at most that much longer): many nodes are then
    // told apart without working their bound out again.
    struct KnownBounds {
        explicit KnownBounds(size_t nodes)
            : bound(nodes, std::numeric_limits<double>::infinity()), drift(nodes, 0.0) {}
        std::vector<double> bound;
        std::vector<double> drift;  // drift_ of the fix it was worked out for
    };

    // bound() for fix j, or the raised known bound when that is below `floor` already.
    double cached_bound(const std::vector<Path>& layer, int32_t id, int32_t j, double floor, KnownBounds& known) const {
        const auto at = static_cast<size_t>(id);
        const double drift = drift_[static_cast<size_t>(j)];
        const double raised = known.bound[at] + (drift - known.drift[at]);
        if (raised < floor) return raised;
        const double fresh = bound(layer, id, j, floor);
        known.bound[at] = fresh;
        known.drift[at] = drift;
        return fresh;
    }

    // The longest path of k legs ending at j: the best path of k-1 legs
    // ending at some i <= j, and the leg i -> j. Value -1 when there is none
    // of at least `floor` (> 0).
    Path longest_to(const std::vector<Path>& layer, int k, int32_t j, int32_t hint, double floor,
                    KnownBounds& known) const {
        Path best;
        bool have = false;
        if (floor > 0) {
            // Stands for no path: any path of the same value goes before it.
            best.value = floor;
            best.fixes.fill(std::numeric_limits<int32_t>::max());
            have = true;
        }
        auto offer = [&](int32_t i) {
            const Path& p = layer[static_cast<size_t>(i)];
            const double v = p.value + tree_.distance(i, j);
            if (!have || v > best.value || (v == best.value && p.fixes < best.fixes)) {
                best = p;
                best.value = v;
                have = true;
            }
        };
        offer(std::min(hint, j));
        int32_t stack[128];
        double bounds[128];
        int depth = 0;
        stack[depth] = 0;
        bounds[depth++] = cached_bound(layer, 0, j, best.value, known);
        while (depth > 0) {
            --depth;
            const int32_t id = stack[depth];
            if (bounds[depth] < best.value) continue;
            const TreeNode& node = tree_.node(id);
            if (node.leaf()) {
                offer(node.lo);
                continue;
            }
            const std::array<int32_t, 2> children{node.left, node.right};
            std::array<double, 2> b{-1.0, -1.0};
            for (size_t c = 0; c < 2; ++c) {
                if (tree_.node(children[c]).lo <= j) b[c] = cached_bound(layer, children[c], j, best.value, known);
            }
            // The more promising child goes on top.
            const size_t first = b[0] >= b[1] ? 1 : 0;
            for (const size_t c : {first, 1 - first}) {
                if (b[c] >= best.value) {
                    stack[depth] = children[c];
                    bounds[depth++] = b[c];
                }
            }
        }
        if (best.fixes[0] == std::numeric_limits<int32_t>::max()) {
            best.value = -1.0;
            best.fixes.fill(j);
            return best;
        }
        best.fixes[static_cast<size_t>(k)] = j;
        return best;
    }

    const FixTree& tree_;
    int32_t n_;
    // drift_[j]: a bound on the track's length from its first fix to fix j.
    std::vector<double> drift_;
    std::vector<NodeSummary> summary_;
    std::vector<KnownBounds> known_;
};

}  // namespace

CourseHit free_course_by_layers(const FixTree& tree, int points, double at_least, const std::atomic<bool>* halt,
                                bool& halted) {
    if (tree.size() == 0) return {};
    Layers layers(tree);
    return layers.run(std::clamp(points, 2, 5), at_least, halt, halted);
}

}  // namespace zk::contest
