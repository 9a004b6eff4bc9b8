// Commands on the waypoint list: insert, edit, delete and the preparation of
// an upload.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/ids.h"
#include "core/model/waypoint.h"

namespace zk {

struct App;

// Inserts into app.waypoints: for every entry with the same id asks
// "Waypoint %s already exists, overwrite ?"; Yes overwrites that entry and
// ends, No goes on. Without an overwrite the waypoint is appended.
void waypoint_insert(App& app, const Waypoint& waypoint);

// Guard of "Edit waypoint": returns the index of the first selected waypoint,
// or -1 after "No waypoints in list" / "No waypoint selected" (or the busy and
// view guard).
int waypoint_edit_target(App& app);
// Writes the edited waypoint back (editor ended with OK) and redraws.
void waypoint_store_edit(App& app, int index, const Waypoint& edited);

// "Delete waypoint(s)": removes every selected entry, the rest close up in
// order. Returns the number removed, or -1 after a message.
int waypoint_delete(App& app);

// Name modes of the upload menus.
inline constexpr int kNamePlain = 0;
inline constexpr int kNameOnlyName = 1;
inline constexpr int kNameIdAndName = 2;
inline constexpr int kNameOnlyId = 3;

// The competition pilot choice of an upload: the IDs to append, or nothing when
// the user cancelled.
using UploadPilotChoice = std::function<std::optional<PilotIds>(App&)>;

// Placeholder until the competition pilot dialog exists: appends no IDs.
std::optional<PilotIds> upload_pilot_choice_none(App& app);

// Copies the selected waypoints with their comment rewritten by name_mode; in
// competition mode appends the COMPID/CIVLID (and, with the special option,
// "-<comp id>") waypoints that choose_pilot returns. Returns the number of
// waypoints in out, 0 when there is nothing to send (after "No waypoints
// selected", or silently for an empty list outside competition mode, or when
// the pilot choice was cancelled).
int prepare_waypoint_upload(App& app, int name_mode, std::vector<Waypoint>& out,
                            const UploadPilotChoice& choose_pilot = upload_pilot_choice_none);

}  // namespace zk
