// The "Flight statistics" computation behind its dialog: the fixed figures at
// once, then the distance optimisation on a thread of its own that the user
// can halt, then (when asked for) the contest scores on the same thread. The
// dialog polls finished() and reads stats() once it is true, and likewise
// contest_finished() and contest().
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/contest/contest_score.h"
#include "analysis/optimise/optimise.h"
#include "analysis/stats/flight_stats.h"

namespace zk {

class StatisticsRun {
public:
    // status: progress texts of the optimisation, called on the worker thread.
    // error: "Memory allocation error" (caption "Analysing track") when the
    // optimisation cannot get its tables, also on the worker thread.
    struct Callbacks {
        std::function<void(const std::string&)> status;
        std::function<void(const std::string& text, const std::string& caption)> error;
    };

    StatisticsRun() = default;
    StatisticsRun(const StatisticsRun&) = delete;
    StatisticsRun& operator=(const StatisticsRun&) = delete;
    // Closing: halts and waits for the thread.
    ~StatisticsRun();

    // Takes the positions, fills the fixed figures and starts the optimisation.
    // gap_m and loop_courses as for optimise_distances; with contest_rules the
    // positions are scored under those rules once the optimisation is done.
    void start(std::vector<TrackPoint> positions, uint32_t gap_m, bool loop_courses, Callbacks callbacks,
               std::optional<ContestRules> contest_rules = std::nullopt);

    // "&Halt computation": returns true when the thread was still running
    // (the dialog then shows "Computation halted").
    bool halt();
    bool finished() const { return finished_.load(); }
    // True at once when no scores were asked for.
    bool contest_finished() const { return contest_finished_.load(); }
    // Halts, waits for the thread and frees nothing else.
    void close();

    // Safe to read in full once finished(); the fixed figures right after start().
    const FlightStats& stats() const { return stats_; }
    FlightStats& stats() { return stats_; }
    // Safe to read once contest_finished(); marked incomplete after a halt.
    const ContestScores& contest() const { return contest_; }

private:
    FlightStats stats_;
    ContestScores contest_;
    std::atomic<bool> halt_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> contest_finished_{false};
    std::jthread worker_;
};

}  // namespace zk
