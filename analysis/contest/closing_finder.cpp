/*
 * Finds, for index pairs (first, last) of a FixTree, the least distance between a fix up to first
 * and a fix from last on. The constructor groups the fixes into at most 256 index blocks and
 * tabulates, for every block pair, the least box bound over all blocks at or before and at or
 * after them, so lower_bound is one lookup. search runs a best-first branch and bound over pairs
 * of tree nodes; close_lower_bound and closest cache its results per pair, known_ holding finished
 * answers and open_ the partial state of budgeted searches that close_lower_bound resumes with
 * doubled budgets.
 */
#include "analysis/contest/closing_finder.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace zk::contest {

namespace {

constexpr int32_t kMaxBlocks = 256;
// Steps of the search for a closing bound: enough to get well below the
// blocks of the table, few enough to stay cheap next to the course search.
constexpr int32_t kBoundBudget = 48;

uint64_t pair_key(int32_t first, int32_t last) {
    // first fills the high 32 bits and last the low 32, so distinct pairs never share a key.
    return (static_cast<uint64_t>(static_cast<uint32_t>(first)) << 32) | static_cast<uint32_t>(last);
}

struct PairItem {
    double bound = 0;
    bool exact = false;
    int32_t a = 0;  // tree nodes, or fixes when exact
    int32_t b = 0;
};

// Smallest first; at equal bounds the unexplored before the measured, then the earliest pair.
struct LaterFirst {
    bool operator()(const PairItem& x, const PairItem& y) const {
        // priority_queue keeps the greatest element on top, so the reversed tests put the smallest
        // bound there; an exact item counts as later, so at equal bounds node pairs are expanded
        // before a measured pair is returned.
        if (x.bound != y.bound) return x.bound > y.bound;
        if (x.exact != y.exact) return x.exact;
        if (x.a != y.a) return x.a > y.a;
        return x.b > y.b;
    }
};

}  // namespace

ClosingFinder::ClosingFinder(const FixTree& tree) : tree_(tree) {
    const int32_t n = tree.size();
    if (n == 0) return;
    // Example: n = 1000 gives block_ 4 and blocks_ 250; n = 100 gives block_ 1 and 100 blocks.
    block_ = std::max<int32_t>(1, (n + kMaxBlocks - 1) / kMaxBlocks);
    blocks_ = (n + block_ - 1) / block_;
    std::vector<Box3> boxes;
    boxes.reserve(static_cast<size_t>(blocks_));
    std::vector<Point3> points;
    for (int32_t b = 0; b < blocks_; ++b) {
        points.clear();
        for (int32_t i = b * block_; i < std::min(n, (b + 1) * block_); ++i) points.push_back(tree.point(i));
        boxes.push_back(box_of(points));
    }
    const auto nb = static_cast<size_t>(blocks_);
    prefix_suffix_min_.assign(nb * nb, 0.0);
    for (size_t p = 0; p < nb; ++p) {
        // p rises while q falls, so the entries for p - 1 and q + 1 are ready; each entry ends as
        // the minimum over blocks at or before p and at or after q.
        for (size_t q = nb; q-- > 0;) {
            double v = geodesic_lower_bound(box_min_chord(boxes[p], boxes[q]));
            if (p > 0) v = std::min(v, prefix_suffix_min_[(p - 1) * nb + q]);
            if (q + 1 < nb) v = std::min(v, prefix_suffix_min_[p * nb + q + 1]);
            prefix_suffix_min_[p * nb + q] = v;
        }
    }
}

double ClosingFinder::lower_bound(int32_t first, int32_t last) const {
    const auto p = static_cast<size_t>(first / block_);
    const auto q = static_cast<size_t>(last / block_);
    return prefix_suffix_min_[p * static_cast<size_t>(blocks_) + q];
}

double ClosingFinder::close_lower_bound(int32_t first, int32_t last, double allowed, double settled,
                                        ClosingWitness& witness) {
    const uint64_t key = pair_key(first, last);
    const auto it = known_.find(key);
    if (it != known_.end() && it->second.pair.found) {
        const ClosingPair& p = it->second.pair;
        witness = {p.distance, p.from, p.to};
        return p.distance;
    }
    Open& open = open_[key];
    // A budget of 0 marks an entry just created by operator[].
    if (open.budget == 0) {
        open.least = lower_bound(first, last);
        open.witness = {tree_.distance(first, last), first, last};
        open.budget = kBoundBudget / 2;
    }
    witness = open.witness;
    if (open.least > allowed) return open.least;
    // A witness within allowed already answers; a search is only skipped if one ran before or the
    // witness is also within settled.
    if (open.witness.distance <= allowed && (open.searched || open.witness.distance <= settled)) return open.least;
    // Budgets grow 24, 48, 96 and so on, so repeated calls on an unresolved pair search deeper
    // each time.
    open.budget *= 2;
    open.searched = true;
    const ClosingPair pair =
        search(first, last, std::numeric_limits<double>::infinity(), open.budget, open.least, open.witness);
    witness = open.witness;
    if (pair.found) {
        known_[key] = Known{pair, pair.distance};
        open_.erase(key);
        witness = {pair.distance, pair.from, pair.to};
        return pair.distance;
    }
    // Unresolved: least has been raised by the search but is still only a bound.
    return open.least;
}

ClosingPair ClosingFinder::closest(int32_t first, int32_t last, double cutoff) {
    const uint64_t key = pair_key(first, last);
    const auto it = known_.find(key);
    if (it != known_.end()) {
        const Known& k = it->second;
        if (k.pair.found) {
            return k.pair.distance <= cutoff ? k.pair : ClosingPair{};
        }
        // An earlier search with at least this cutoff found nothing, so no pair lies within it.
        if (k.searched >= cutoff) return {};
    }
    double least = 0.0;
    ClosingWitness witness;
    const ClosingPair pair = search(first, last, cutoff, std::numeric_limits<int32_t>::max(), least, witness);
    // The stored cutoff only grows, since larger earlier cutoffs return above.
    known_[key] = Known{pair, cutoff};
    return pair;
}

ClosingPair ClosingFinder::search(int32_t first, int32_t last, double cutoff, int32_t budget, double& least,
                                  ClosingWitness& witness) const {
    least = lower_bound(first, last);
    if (least > cutoff) return {};
    std::priority_queue<PairItem, std::vector<PairItem>, LaterFirst> queue;
    // Nodes may reach past `first` (`last`): their boxes still bound the
    // fixes in reach from below, and leaves out of reach are left out.
    auto offer = [&](int32_t a, int32_t b) {
        const TreeNode& na = tree_.node(a);
        const TreeNode& nb = tree_.node(b);
        if (na.lo > first || nb.hi < last) return;
        if (na.leaf() && nb.leaf()) {
            const double d = tree_.distance(na.lo, nb.lo);
            // The witness is the closest leaf pair measured so far, whether or not it gets queued.
            if (witness.from < 0 || d < witness.distance) witness = {d, na.lo, nb.lo};
            if (d <= cutoff) queue.push({d, true, na.lo, nb.lo});
            return;
        }
        const double bound = geodesic_lower_bound(box_min_chord(na.box, nb.box));
        if (bound <= cutoff) queue.push({bound, false, a, b});
    };
    offer(0, 0);
    for (int32_t step = 0; !queue.empty(); ++step) {
        // Every item left has at least the top's bound, so least can be raised to it.
        if (step == budget) {
            least = std::max(least, queue.top().bound);
            return {};
        }
        const PairItem top = queue.top();
        queue.pop();
        // Items come out in rising bound order and every bound is a lower bound, so the first
        // exact item popped is the closest pair within the cutoff.
        if (top.exact) return {true, top.bound, top.a, top.b};
        const TreeNode& na = tree_.node(top.a);
        const TreeNode& nb = tree_.node(top.b);
        // The non-leaf node is split, or the larger of two non-leaves, so boxes shrink evenly on
        // both sides.
        if (!na.leaf() && (nb.leaf() || na.size >= nb.size)) {
            offer(na.left, top.b);
            offer(na.right, top.b);
        } else {
            offer(top.a, nb.left);
            offer(top.a, nb.right);
        }
    }
    // An empty queue means no pair lies within the cutoff.
    return {};
}

}  // namespace zk::contest
