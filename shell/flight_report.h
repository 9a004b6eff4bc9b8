// "zentrak --stats FILE.igc": the flight statistics of an IGC file on standard
// output, the same figures the statistics dialog shows.
#pragma once

#include "analysis/contest/contest_score.h"

namespace zk {

// Returns the process exit code: 0, or 2 when the file cannot be read. The
// report ends with the contest scores under `rules`.
int print_flight_report(const char* igc_file, ContestRules rules = ContestRules::XContest);

// The contest rules of the user's settings (XContest when there are none).
ContestRules user_contest_rules();

// "zentrak --score RULES FILE.igc": the best course of every type of the rule
// set as JSON on standard output. Returns 0, or 2 for a bad rule word or file.
int print_contest_scores(const char* rules_word, const char* igc_file);

}  // namespace zk
