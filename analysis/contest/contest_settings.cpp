/*
 * Reads and writes the contest choices kept as numbers in the settings: which rules score a
 * flight, and whether the scored courses go to the logbook.
 */
#include "analysis/contest/contest_settings.h"

#include "core/settings/settings.h"

namespace zk {

ContestRules contest_rules_setting(const Settings& settings) {
    switch (settings.number("ContestRules")) {
        case 1: return ContestRules::Ffvl;
        case 2: return ContestRules::XcLeague;
        // Any other stored number, 0 included, gives XContest.
        default: return ContestRules::XContest;
    }
}

void set_contest_rules_setting(Settings& settings, ContestRules rules) {
    settings.set_number("ContestRules", static_cast<int32_t>(rules));
}

// Any nonzero stored number turns the folder on.
bool contest_kml_setting(const Settings& settings) { return settings.number("ContestKml") != 0; }

}  // namespace zk
