// Choosing the pilot whose IDs go to an instrument with a waypoint upload.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/ids.h"
#include "core/model/waypoint.h"
#include "core/ui/ui.h"

namespace zk {

struct App;

// Fills the "Select pilot" fields: title with the instrument (and owner),
// the sorted list, the current "-NNN" option.
void fill_select_pilot_fields(const App& app, SelectPilotFields& fields);

// The "Select pilot" dialog: checks the typed IDs ("Bad comp. ID", "Bad CIVL
// ID", caption "Check ID"; both empty asks "Both IDs missing, continue ?"),
// stores them in the chosen pilot's entry and remembers that pilot for the
// device column. Returns the IDs, or nothing on Cancel.
std::optional<PilotIds> select_pilot_for_upload(App& app);

// The ID waypoints of an upload: "COMPID" and "CIVLID" for the known IDs and,
// with nnn, "-<comp id>" at latitude and longitude 0.
std::vector<Waypoint> pilot_id_waypoints(const PilotIds& ids, bool nnn, uint32_t now);

}  // namespace zk
