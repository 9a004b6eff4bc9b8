// The interactive competition cycle: after each successful track download in
// competition mode the pilot is chosen, the track saved under the pilot's
// name and, when the instrument carried no ID, the IDs are offered for upload.
#pragma once

namespace zk {

struct App;

// Loads the pilot list named in the settings when competition mode is on and
// no list is held yet (start-up of an interactive session).
void restore_competition(App& app);

// Runs on completion code 2 after a successful download. Returns 0 when the
// track was saved, -1 when the dialog was cancelled or the save failed.
int run_competition_cycle(App& app);

// The save-log command in competition mode: pilot dialog, then the save of
// the selected positions. Returns 0 or -1.
int save_competition_selection(App& app);

}  // namespace zk
