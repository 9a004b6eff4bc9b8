/*
 * Runs the flight statistics in two stages. start computes the fixed figures on the calling
 * thread, then launches a jthread that optimises distances and, when rules were given, scores the
 * contest afterwards. The atomics halt_, finished_ and contest_finished_ are the only
 * coordination, and halt_ is handed to both worker computations as their stop flag.
 */
#include "analysis/stats/statistics_run.h"

#include <utility>

namespace zk {

StatisticsRun::~StatisticsRun() { close(); }

void StatisticsRun::start(std::vector<TrackPoint> positions, uint32_t gap_m, bool loop_courses, Callbacks callbacks,
                          std::optional<ContestRules> contest_rules) {
    // Halts and joins any earlier worker before stats_ and contest_ are reset, so that worker no
    // longer writes them.
    close();
    halt_.store(false);
    finished_.store(false);
    // Without rules no scoring runs, so the contest flag starts true.
    contest_finished_.store(!contest_rules);
    stats_ = FlightStats{};
    contest_ = ContestScores{};
    stats_.positions = std::move(positions);
    compute_flight_stats(stats_);
    worker_ = std::jthread([this, gap_m, loop_courses, contest_rules, callbacks = std::move(callbacks)] {
        OptimiseOptions options;
        options.gap_m = gap_m;
        options.loop_courses = loop_courses;
        options.status = callbacks.status;
        options.halt = &halt_;
        DistanceResults results;
        if (optimise_distances(stats_.positions, results, options) != 0) {
            if (callbacks.error) {
                callbacks.error("Memory allocation error", "Analysing track");
            }
        } else {
            stats_.optimisation = results;
        }
        // Set after both success and failure, so polling ends either way; after a failure
        // stats_.optimisation keeps its default value.
        finished_.store(true);
        if (contest_rules) {
            // Only reads the positions, which nobody changes while the dialog is open.
            contest_ = score_flight(stats_.positions, *contest_rules, &halt_);
            contest_finished_.store(true);
        }
    });
}

bool StatisticsRun::halt() {
    halt_.store(true);
    return !finished_.load();
}

void StatisticsRun::close() {
    halt_.store(true);
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace zk
