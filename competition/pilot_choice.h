// Tying a track to a pilot: the pilot list as the dialogs show it, the match
// of the instrument's IDs against the list, and the "Save competition log"
// pilot dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pilot.h"
#include "core/ui/ui.h"

namespace zk {

struct App;

inline constexpr std::size_t kDialogPilotNameMax = 60;

// "%s (comp. %d, CIVL %d)", "%s (CIVL %d)", "%s (comp. %d)" or "%s".
std::string pilot_label(const PilotEntry& entry);
// List indices in the order of their labels (byte order, stable).
std::vector<int> pilots_in_label_order(const PilotList& list);
// The first entry in list order whose CIVL ID or competition ID (tried in that
// order) equals a known one of the given IDs; -1 when none.
int match_pilot(const PilotList& list, int32_t comp_id, int32_t civl_id);
// The first entry with that competition / CIVL ID, -1 when none (typing an ID).
int pilot_with_comp_id(const PilotList& list, int32_t comp_id);
int pilot_with_civl_id(const PilotList& list, int32_t civl_id);

// After an ID upload: the instrument's owner tag goes into the first empty
// device slot of the pilot the IDs belonged to, unless a slot already holds it.
void record_upload_device(PilotList& list, const std::string& owner_tag);

// An ID field of the dialogs: empty is -1, else an unsigned decimal number.
// Returns 0, or -1 when the text is not such a number.
int parse_id_field(std::string_view text, int32_t& id);

// The "Save competition log" dialog: fills the track's pilot name and IDs and
// the output folder. Returns 0 on OK, -1 on Cancel. On OK the line
// "Pilot [<comp id>] <name>" is relayed.
int choose_competition_pilot(App& app);

// Fills the dialog's fields for the current track's IDs (used by the dialog
// and its tests).
void fill_competition_pilot_fields(const App& app, CompetitionPilotFields& fields);

}  // namespace zk
