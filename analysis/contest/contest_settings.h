// The contest choices of the settings: which rules score a flight, and
// whether logbook files carry the scored courses.
#pragma once

#include "analysis/contest/contest_score.h"

namespace zk {

class Settings;

// "ContestRules"; an unknown stored number means XContest.
ContestRules contest_rules_setting(const Settings& settings);
void set_contest_rules_setting(Settings& settings, ContestRules rules);
// "ContestKml": the logbook's folder of scored courses.
bool contest_kml_setting(const Settings& settings);

}  // namespace zk
