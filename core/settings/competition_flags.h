// The two competition switches of the settings, asked by every floor: a
// download identifies the pilot from the instrument's ID waypoints while
// competition mode is on.
#pragma once

#include "core/settings/settings.h"

namespace zk {

inline bool competition_mode_on(const Settings& settings) { return settings.number("CompMode") != 0; }
inline bool special_competition_mode_on(const Settings& settings) { return settings.number("CompSpecial") != 0; }

}  // namespace zk
