#include "analysis/contest/course_search.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <vector>

#include "analysis/contest/closing_finder.h"
#include "analysis/contest/contest_geometry.h"
#include "analysis/contest/free_course_layers.h"

namespace zk::contest {

namespace {

constexpr double kFaiLeg = 0.28;
// Below this many fixes the search starts from nothing; above it, the best
// course of every kSampleStep-th fix gives the first value to beat.
constexpr size_t kDirectSearch = 1200;
constexpr size_t kSampleStep = 8;
// Free courses along long straight glides have a great many nearly equal
// tuples: past this many (per fix of the track, with a floor for short
// tracks) the search hands over to the search by layers.
constexpr uint32_t kFreeStepsPerFix = 3;
constexpr uint32_t kFreeStepFloor = 20000;
// Closing distances compared against a difference of lengths: a margin for
// the rounding of that difference; the exact comparison follows.
constexpr double kCutoffMargin = 1e-6;
// How much looser than it could be the deduction of a closing distance may
// stay in a bound, rather than search for the closest pair [m].
constexpr double kLooseDeduction = 50.0;

// The legs of a triangle of fixes, measured the one way every check uses.
struct TriangleLegs {
    double ab = 0;
    double bc = 0;
    double ca = 0;
    double perimeter() const { return ab + bc + ca; }
    bool fai() const { return std::min({ab, bc, ca}) >= kFaiLeg * perimeter(); }
};

TriangleLegs triangle_legs(const FixTree& tree, const std::array<int32_t, 5>& f) {
    return {tree.distance(f[0], f[1]), tree.distance(f[1], f[2]), tree.distance(f[0], f[2])};
}

struct Item {
    double bound = 0;
    std::array<int32_t, 5> nodes{};
    ClosingWitness witness;  // loops: a pair that closed a larger tuple
};

struct Farthest {
    double distance = -1;  // -1: not measured yet
    int32_t fix = 0;
};

struct SmallerBound {
    bool operator()(const Item& a, const Item& b) const { return a.bound < b.bound; }
};

bool earlier(const CourseHit& a, const CourseHit& b) {
    for (int k = 0; k < a.count; ++k) {
        if (a.fixes[static_cast<size_t>(k)] != b.fixes[static_cast<size_t>(k)]) {
            return a.fixes[static_cast<size_t>(k)] < b.fixes[static_cast<size_t>(k)];
        }
    }
    return false;
}

class Search {
public:
    Search(const FixTree& tree, ClosingFinder* closing, const CourseSpec& spec)
        : tree_(tree), closing_(closing), spec_(spec) {
        switch (spec.shape) {
        case CourseShape::Free:
            points_ = std::clamp(spec.points, 2, 5);
            count_ = std::max(1, points_ - 2);
            prepare_ends();
            break;
        case CourseShape::Triangle: count_ = 3; break;
        case CourseShape::OutAndReturn: count_ = 2; break;
        }
    }

    const CourseHit& best() const { return best_; }

    // Measures a course of fixes exactly and keeps it when it beats the best.
    void try_course(const std::array<int32_t, 5>& fixes) {
        CourseHit hit;
        if (measure(fixes, hit) && beats(hit)) best_ = hit;
    }

    // Gives up (gave_up set) after step_limit tuples.
    CourseHit run(const std::atomic<bool>* halt, bool& halted, uint32_t step_limit, bool& gave_up) {
        if (tree_.size() == 0) return best_;
        std::priority_queue<Item, std::vector<Item>, SmallerBound> queue;
        Item root;
        root.nodes.fill(0);
        root.bound = bound(root.nodes, root.witness);
        if (worth(root.bound)) queue.push(root);
        uint32_t steps = 0;
        while (!queue.empty()) {
            if ((++steps & 1023U) == 0 && halt != nullptr && halt->load(std::memory_order_relaxed)) {
                halted = true;
                break;
            }
            if (steps > step_limit) {
                gave_up = true;
                break;
            }
            const Item top = queue.top();
            queue.pop();
            if (!worth(top.bound)) break;
            int split = -1;
            for (int k = 0; k < count_; ++k) {
                const TreeNode& n = tree_.node(top.nodes[static_cast<size_t>(k)]);
                if (!n.leaf() && (split < 0 || n.size > tree_.node(top.nodes[static_cast<size_t>(split)]).size)) split = k;
            }
            if (split < 0) {
                std::array<int32_t, 5> fixes{};
                for (int k = 0; k < count_; ++k) fixes[static_cast<size_t>(k)] = tree_.node(top.nodes[static_cast<size_t>(k)]).lo;
                try_course(fixes);
                continue;
            }
            const TreeNode& parent = tree_.node(top.nodes[static_cast<size_t>(split)]);
            for (const int32_t child : {parent.left, parent.right}) {
                Item next = top;
                next.nodes[static_cast<size_t>(split)] = child;
                if (!ordered(next.nodes)) continue;
                next.bound = bound(next.nodes, next.witness);
                if (worth(next.bound)) queue.push(next);
            }
        }
        return best_;
    }

private:
    bool worth(double bound) const { return best_.found ? bound >= best_.value : bound > 0.0; }

    bool beats(const CourseHit& hit) const {
        if (!best_.found) return hit.value > 0.0;
        return hit.value > best_.value || (hit.value == best_.value && earlier(hit, best_));
    }

    // Some fixes of the nodes can stand in time order.
    bool ordered(const std::array<int32_t, 5>& nodes) const {
        int32_t at = 0;
        for (int k = 0; k < count_; ++k) {
            const TreeNode& n = tree_.node(nodes[static_cast<size_t>(k)]);
            at = std::max(at, n.lo);
            if (at > n.hi) return false;
        }
        return true;
    }

    double max_leg(int32_t a, int32_t b) const {
        return geodesic_upper_bound(box_max_chord(tree_.node(a).box, tree_.node(b).box));
    }
    double min_leg(int32_t a, int32_t b) const {
        return geodesic_lower_bound(box_min_chord(tree_.node(a).box, tree_.node(b).box));
    }

    // Never below the value of any course the nodes hold; -1 when none qualifies.
    double bound(const std::array<int32_t, 5>& n, ClosingWitness& witness) {
        switch (spec_.shape) {
        case CourseShape::Free: {
            double sum = end_most(n[0], true);
            if (points_ == 2) return sum;
            for (int k = 0; k + 1 < count_; ++k) sum += max_leg(n[static_cast<size_t>(k)], n[static_cast<size_t>(k) + 1]);
            return sum + end_most(n[static_cast<size_t>(count_) - 1], false);
        }
        case CourseShape::OutAndReturn: {
            const double length = 2.0 * max_leg(n[0], n[1]);
            return least_closing(n[0], n[1], length, witness) < 0.0 ? -1.0 : length;
        }
        case CourseShape::Triangle: break;
        }
        const std::array<double, 3> most{max_leg(n[0], n[1]), max_leg(n[1], n[2]), max_leg(n[0], n[2])};
        double perimeter = most[0] + most[1] + most[2];
        if (spec_.fai) {
            const std::array<double, 3> least{min_leg(n[0], n[1]), min_leg(n[1], n[2]), min_leg(n[0], n[2])};
            for (size_t k = 0; k < 3; ++k) {
                const double others = least[(k + 1) % 3] + least[(k + 2) % 3];
                if ((1.0 - kFaiLeg) * most[k] < kFaiLeg * others) return -1.0;
                perimeter = std::min(perimeter, most[k] / kFaiLeg);
            }
        }
        const double closing = least_closing(n[0], n[2], perimeter, witness);
        return closing < 0.0 ? -1.0 : perimeter - spec_.closing.deduction(closing);
    }

    // Never above the closing distance of a course from the first node to
    // the last that is no longer than `longest` and could still win; -1 when
    // no such course closes. The table answers first; the exact closest
    // pair only when the table leaves the tuple in the race.
    double least_closing(int32_t first_node, int32_t last_node, double longest, ClosingWitness& witness) {
        const int32_t first = tree_.node(first_node).hi;
        const int32_t last = tree_.node(last_node).lo;
        const double allowed = spec_.closing.allowed(longest);
        const double rough = closing_->lower_bound(first, last);
        if (rough > allowed) return -1.0;
        if (!worth(longest - spec_.closing.deduction(rough))) return rough;
        // A pair that closed the larger tuple and still reaches: a search
        // could not cut the tuple, and would tighten the deduction little.
        const double settled = spec_.closing.deduct ? std::max(spec_.closing.free_m, rough + kLooseDeduction) : allowed;
        if (witness.reaches(first, last) && witness.distance <= std::min(allowed, settled)) return rough;
        const double fine = closing_->close_lower_bound(first, last, allowed, settled, witness);
        return fine > allowed ? -1.0 : fine;
    }

    bool measure(const std::array<int32_t, 5>& f, CourseHit& hit) {
        hit.count = count_;
        hit.fixes = f;
        const double at_least = best_.found ? best_.value : 0.0;
        switch (spec_.shape) {
        case CourseShape::Free: {
            // Summed in course order, leg by leg.
            const Farthest start = farthest(f[0], true);
            double sum = start.distance;
            hit.count = points_;
            hit.fixes[0] = start.fix;
            if (points_ == 2) {
                hit.fixes[1] = f[0];
            } else {
                for (int k = 0; k < count_; ++k) hit.fixes[static_cast<size_t>(k) + 1] = f[static_cast<size_t>(k)];
                for (int k = 0; k + 1 < count_; ++k) sum += tree_.distance(f[static_cast<size_t>(k)], f[static_cast<size_t>(k) + 1]);
                const Farthest finish = farthest(f[static_cast<size_t>(count_) - 1], false);
                sum += finish.distance;
                hit.fixes[static_cast<size_t>(points_) - 1] = finish.fix;
            }
            hit.length = hit.value = sum;
            hit.found = true;
            return true;
        }
        case CourseShape::OutAndReturn: {
            hit.length = 2.0 * tree_.distance(f[0], f[1]);
            if (hit.length < at_least) return false;
            return close(hit, f[0], f[1], spec_.closing.allowed(hit.length));
        }
        case CourseShape::Triangle: break;
        }
        const TriangleLegs legs = triangle_legs(tree_, f);
        hit.length = legs.perimeter();
        if (spec_.fai && !legs.fai()) return false;
        if (hit.length < at_least) return false;
        double cutoff = spec_.closing.allowed(hit.length);
        if (spec_.closing.deduct) {
            cutoff = std::min(cutoff, std::max(spec_.closing.free_m, hit.length - at_least) + kCutoffMargin);
        }
        return close(hit, f[0], f[2], cutoff);
    }

    void prepare_ends() {
        before_most_.assign(static_cast<size_t>(tree_.node_count()), -1.0);
        after_most_.assign(static_cast<size_t>(tree_.node_count()), -1.0);
        before_exact_.assign(static_cast<size_t>(tree_.size()), Farthest{});
        after_exact_.assign(static_cast<size_t>(tree_.size()), Farthest{});
    }

    // Never below the distance from a fix of the node to the farthest fix
    // before (after) it; worked out for the nodes the search meets.
    double end_most(int32_t id, bool before) {
        double& known = (before ? before_most_ : after_most_)[static_cast<size_t>(id)];
        if (known < 0) {
            const TreeNode& node = tree_.node(id);
            known = farthest_bound(before ? node.hi : node.lo, node.box, before);
        }
        return known;
    }

    bool in_reach(const TreeNode& node, int32_t fix, bool before) const {
        return before ? node.lo <= fix : node.hi >= fix;
    }

    // The children of an inner node onto a search stack, the nearer first so
    // that the farther is searched first.
    void push_farther_last(const TreeNode& node, const Box3& at, int32_t* stack, int& depth) const {
        const bool left_farther =
            box_max_chord(tree_.node(node.left).box, at) > box_max_chord(tree_.node(node.right).box, at);
        stack[depth++] = left_farther ? node.right : node.left;
        stack[depth++] = left_farther ? node.left : node.right;
    }

    double farthest_bound(int32_t fix, const Box3& at, bool before) const {
        double best = 0.0;
        int32_t stack[128];
        int depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const TreeNode& node = tree_.node(stack[--depth]);
            if (!in_reach(node, fix, before)) continue;
            const double chord = box_max_chord(node.box, at);
            if (chord <= best) continue;
            if (node.leaf()) {
                best = chord;
                continue;
            }
            push_farther_last(node, at, stack, depth);
        }
        return geodesic_upper_bound(best);
    }

    // The farthest fix before (after) a fix, the earliest on equal distances.
    Farthest farthest(int32_t fix, bool before) {
        Farthest& known = (before ? before_exact_ : after_exact_)[static_cast<size_t>(fix)];
        if (known.distance >= 0) return known;
        const Box3 at{tree_.point(fix), tree_.point(fix)};
        Farthest best{0.0, fix};
        int32_t stack[128];
        int depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const TreeNode& node = tree_.node(stack[--depth]);
            if (!in_reach(node, fix, before)) continue;
            if (node.leaf()) {
                const double d = tree_.distance(node.lo, fix);
                if (d > best.distance || (d == best.distance && node.lo < best.fix)) best = {d, node.lo};
                continue;
            }
            if (geodesic_upper_bound(box_max_chord(node.box, at)) < best.distance) continue;
            push_farther_last(node, at, stack, depth);
        }
        known = best;
        return best;
    }

    bool close(CourseHit& hit, int32_t first, int32_t last, double cutoff) {
        const ClosingPair pair = closing_->closest(first, last, cutoff);
        if (!pair.found || pair.distance > spec_.closing.allowed(hit.length)) return false;
        hit.closing = pair.distance;
        hit.closing_from = pair.from;
        hit.closing_to = pair.to;
        hit.value = hit.length - spec_.closing.deduction(pair.distance);
        hit.found = true;
        return true;
    }

    const FixTree& tree_;
    ClosingFinder* closing_;  // loops only
    CourseSpec spec_;
    int count_ = 2;   // nodes in a tuple of the search
    int points_ = 2;  // fixes of a free course
    CourseHit best_;
    // Free courses: the search runs over the turnpoints (or the finish alone);
    // the farthest fix before the first and after the last complete them.
    // Per tree node an upper bound of that distance (-1: not worked out yet).
    std::vector<double> before_most_;
    std::vector<double> after_most_;
    std::vector<Farthest> before_exact_;
    std::vector<Farthest> after_exact_;
};

}  // namespace

ContestTrack::ContestTrack(std::span<const GeoPosition> positions)
    : positions_(positions), tree_(std::make_unique<FixTree>(positions)) {}

ContestTrack::~ContestTrack() = default;

ClosingFinder& ContestTrack::closing() {
    if (!closing_) closing_ = std::make_unique<ClosingFinder>(*tree_);
    return *closing_;
}

ContestTrack* ContestTrack::coarse() {
    if (positions_.size() <= kDirectSearch) return nullptr;
    // Free and loop courses may be searched on two threads at once.
    std::call_once(coarse_made_, [this] {
        sample_.reserve(positions_.size() / kSampleStep + 1);
        for (size_t i = 0; i < positions_.size(); i += kSampleStep) sample_.push_back(positions_[i]);
        coarse_ = std::make_unique<ContestTrack>(sample_);
    });
    return coarse_.get();
}

CourseHit ContestTrack::search(const CourseSpec& spec, const std::atomic<bool>* halt, bool& halted) {
    if (spec.shape == CourseShape::Free && spec.points >= 3) {
        bool gave_up = false;
        // The search by layers costs about as much as some ten tuples per fix:
        // the tuples get about a third of that before they hand over.
        const uint32_t limit = std::max<uint32_t>(kFreeStepFloor, kFreeStepsPerFix * static_cast<uint32_t>(positions_.size()));
        const CourseHit hit = search_tuples(spec, halt, halted, limit, gave_up);
        if (!gave_up || halted) return hit;
        return free_by_layers(spec.points, hit.found ? hit.value : 0.0, halt, halted);
    }
    bool gave_up = false;
    return search_tuples(spec, halt, halted, std::numeric_limits<uint32_t>::max(), gave_up);
}

bool includes(const CourseSpec& looser, const CourseSpec& stricter) {
    return looser.shape != CourseShape::Free && looser.shape == stricter.shape && (!looser.fai || stricter.fai) &&
           looser.closing.fraction >= stricter.closing.fraction &&
           looser.closing.minimum_m >= stricter.closing.minimum_m && looser.closing.deduct == stricter.closing.deduct &&
           looser.closing.free_m == stricter.closing.free_m;
}

bool ContestTrack::qualifies(const CourseSpec& spec, const CourseHit& hit) const {
    if (!hit.found || hit.closing > spec.closing.allowed(hit.length)) return false;
    if (spec.shape != CourseShape::Triangle || !spec.fai) return true;
    return triangle_legs(*tree_, hit.fixes).fai();
}

CourseHit ContestTrack::free_by_layers(int points, double at_least, const std::atomic<bool>* halt, bool& halted) {
    if (ContestTrack* rough_track = coarse()) {
        // The best course of the sample, measured on every fix, to beat.
        const CourseHit rough = rough_track->free_by_layers(points, 0.0, halt, halted);
        if (halted) return {};
        if (rough.found) {
            double length = 0.0;
            for (int k = 0; k + 1 < rough.count; ++k) {
                length += tree_->distance(rough.fixes[static_cast<size_t>(k)] * static_cast<int32_t>(kSampleStep),
                                          rough.fixes[static_cast<size_t>(k) + 1] * static_cast<int32_t>(kSampleStep));
            }
            at_least = std::max(at_least, length);
        }
    }
    return free_course_by_layers(*tree_, points, at_least, halt, halted);
}

CourseHit ContestTrack::search_tuples(const CourseSpec& spec, const std::atomic<bool>* halt, bool& halted,
                                      uint32_t step_limit, bool& gave_up) {
    ClosingFinder* closing = spec.shape == CourseShape::Free ? nullptr : &this->closing();
    Search search(*tree_, closing, spec);
    if (ContestTrack* rough_track = coarse()) {
        // Given up, it still hands over the best course it has seen.
        const CourseHit rough = rough_track->search_tuples(spec, halt, halted, step_limit, gave_up);
        if (rough.found) {
            std::array<int32_t, 5> fixes = rough.fixes;
            if (spec.shape == CourseShape::Free) {
                // The search runs over the turnpoints, or the finish alone.
                if (rough.count == 2) {
                    fixes[0] = rough.fixes[1];
                } else {
                    for (int k = 0; k + 2 < rough.count; ++k) fixes[static_cast<size_t>(k)] = rough.fixes[static_cast<size_t>(k) + 1];
                }
            }
            for (int32_t& f : fixes) f *= static_cast<int32_t>(kSampleStep);
            search.try_course(fixes);
        }
        if (halted || gave_up) return search.best();
    }
    return search.run(halt, halted, step_limit, gave_up);
}

CourseHit search_course(std::span<const GeoPosition> positions, const CourseSpec& spec,
                        const std::atomic<bool>* halt, bool& halted) {
    ContestTrack track(positions);
    return track.search(spec, halt, halted);
}

}  // namespace zk::contest
