// The CTR menu commands that work on files and on the lists (the instrument
// transfers are started by the shell).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/ctr.h"

namespace zk {
struct App;
}

namespace zk::airspace {

// "&Read CTR(s) from file": open dialog, read, merge. Returns the count or -1.
int read_ctr_file_command(App& app);

// "&Write CTR(s) to OpenAir file" (arcs) and "... (no arcs)".
int write_ctrs_openair(App& app, bool arcs);
// "Write CTR(s) to .gp&x file".
int write_ctrs_gpx(App& app);
// "Write CTR(s) to Google API file".
int write_ctrs_google(App& app);
// "&Show CTR as waypoints".
int show_ctr_as_waypoints(App& app);
// "&Delete CTR(s)".
int delete_selected_ctrs(App& app);

// Edit CTR / New CTR: the text and warning distance typed in the dialog.
// Returns the first parsed CTR in ctr and 0, or -1 after a message (the
// dialog then stays open).
int accept_ctr_edit(App& app, std::string_view text, std::string_view warning_distance, Ctr& ctr);
// The template "&New CTR" opens with.
std::string_view new_ctr_template();

// "Set accuracy for segments": checks the typed value and stores CtrSegError.
// Returns 0, or -1 after "Missing input", "Bad input" or "Use 1m or greater".
int accept_segment_error(App& app, std::string_view text);

// The Flytec / Braeuniger name check before an upload: 0 when the selected
// names differ in their first 17 bytes, else -1 after the message.
int check_flytec_ctr_names(App& app);

}  // namespace zk::airspace
