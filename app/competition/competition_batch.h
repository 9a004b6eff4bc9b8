// The competition download of a command line (COMP_LOG).
#pragma once

namespace zk {

struct App;

// Before the download starts: a loaded pilot list switches competition mode on
// (special with COMP_SPECIAL); FILTER, FILTEREND and COMP_DIR replace the
// stored window and output folder for this run.
void prepare_competition_batch(App& app);

// After a successful download: NOCHECK decides the speed analysis; without a
// pilot list the command line's name and IDs name the track, with one the
// pilot dialog picks the pilot; then the competition save. Returns 0, or -1
// when the save failed or the pilot was not chosen.
int finish_competition_batch(App& app);

}  // namespace zk
