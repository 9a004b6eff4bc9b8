/*
 * Reads an IGC file's fixes and prints either the contest scores as JSON or a text report of
 * statistics, optimised courses and scores. Both commands use read_igc_fixes, which reports a file
 * or parse error on standard error and makes the caller return 2. The report scores the flight on
 * a second thread while statistics and distance optimisation run on this one, and prints only
 * after both are done. The exit code is 1 when the optimisation runs out of memory, otherwise 0 or
 * 2.
 */
#include "shell/flight_report.h"

#include <cstdio>
#include <string>
#include <thread>

#include "analysis/contest/contest_score.h"
#include "analysis/contest/contest_settings.h"
#include "analysis/optimise/optimise.h"
#include "analysis/stats/flight_stats.h"
#include "core/app/file_errors.h"
#include "core/settings/settings.h"
#include "formats/common/atomic_file.h"
#include "formats/igc/igc_parse.h"

namespace zk {

namespace {

// Reads the fixes of an IGC file; false (with a message) when it cannot.
bool read_igc_fixes(const char* igc_file, IgcParseResult& parsed) {
    std::string text;
    // A nonzero result from read_whole_file is a system error code, turned into text for the
    // message.
    if (const int error = read_whole_file(igc_file, text); error != 0) {
        std::fprintf(stderr, "Cannot open %s: %s\n", igc_file, system_error_text(error).c_str());
        return false;
    }
    // A parse with zero fixes fails too, so each caller gets at least one fix.
    if (igc_parse(text, parsed) <= 0) {
        std::fprintf(stderr, "Reading IGC log file: %s\n", parsed.error.c_str());
        return false;
    }
    return true;
}

}  // namespace

ContestRules user_contest_rules() {
    Settings settings;
    std::string error;
    // An unreadable settings file leaves the defaults, as at program start.
    (void)settings.load(Settings::default_user_file(), Settings::default_system_file(), error);
    return contest_rules_setting(settings);
}

int print_contest_scores(const char* rules_word, const char* igc_file) {
    ContestRules rules = ContestRules::XContest;
    // A rule word that does not parse stops everything before the file is read.
    if (!parse_contest_rules(rules_word, rules)) {
        std::fprintf(stderr, "Unknown contest rules %s (xcontest, ffvl or xcleague)\n", rules_word);
        return 2;
    }
    IgcParseResult parsed;
    if (!read_igc_fixes(igc_file, parsed)) {
        return 2;  // an unreadable input
    }
    std::fputs(contest_scores_json(score_flight(parsed.points, rules)).c_str(), stdout);
    return 0;
}

int print_flight_report(const char* igc_file, ContestRules rules) {
    IgcParseResult parsed;
    if (!read_igc_fixes(igc_file, parsed)) {
        return 2;  // an unreadable input
    }

    FlightStats stats;
    // The positions move into stats, which both compute_flight_stats and the scorer read.
    stats.positions = std::move(parsed.points);
    // The contest scores need nothing of the statistics or the optimisation:
    // they are worked out beside both, on positions that neither changes.
    ContestScores scores;
    // If the optimisation fails and returns early, the jthread's destructor joins it, so the
    // scorer never outlives scores or stats.
    std::jthread scorer([&scores, &stats, rules] { scores = score_flight(stats.positions, rules); });
    compute_flight_stats(stats);
    OptimiseOptions options;
    options.loop_courses = true;
    // A nonzero result is taken as lack of memory and gives exit code 1.
    if (optimise_distances(stats.positions, stats.optimisation, options) != 0) {
        std::fprintf(stderr, "Not enough memory for the distance optimisation\n");
        return 1;
    }
    // Joined before scores is read for the last section of the report.
    scorer.join();

    const StatisticsFields f = format_statistics_fields(stats);
    std::printf("File                    %s\n", igc_file);
    std::printf("Positions               %d\n", stats.position_count);
    std::printf("Date (UTC)              %s\n", f.date.c_str());
    std::printf("Start / Finish (UTC)    %s / %s\n", f.start.c_str(), f.finish.c_str());
    std::printf("Duration (hh:mm:ss)     %s\n", f.duration.c_str());
    std::printf("Max./ min. height       %s / %s\n", f.maximum_height.c_str(), f.minimum_height.c_str());
    std::printf("Max. mean/top speed     %s / %s\n", f.best_mean_speed.c_str(), f.top_speed.c_str());
    std::printf("Total distance          %s\n", f.total_distance.c_str());
    static const char* const kCourses[] = {"Free distance, 2 points", "Free distance, 3 points",
                                           "Free distance, 4 points", "Free distance, 5 points",
                                           "Out and return",          "Triangle",
                                           "FAI triangle"};
    const auto courses = format_optimisation_fields(stats.optimisation);
    // The closing rule text depends only on the gap set in the options passed to the optimisation.
    const std::string rule = closing_rule_text(options.gap_m);
    // Rows stop at whichever is shorter, the formatted courses or the seven names.
    for (std::size_t i = 0; i < courses.size() && i < std::size(kCourses); ++i) {
        // The loop courses (from the out-and-return on) say how they close.
        std::printf("%-24s%s km%s\n", kCourses[i], courses[i].c_str(), i >= 4 ? ("  (" + rule + ")").c_str() : "");
    }
    std::printf("\nContest scores (%s)\n%s", contest_rules_name(rules), contest_scores_text(scores).c_str());
    return 0;
}

}  // namespace zk
