// Operations on the application's CTR list: parsing with messages, reading
// files, merging, equal names and the selection from the list view.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/ctr.h"

namespace zk {
struct App;
}

namespace zk::airspace {

// Parses CTR text; a failure shows its message titled "Parsing CTR buffer".
// Returns the number of CTRs opened or -1 (out is then empty).
int parse_ctr_buffer(App& app, std::string_view text, std::vector<Ctr>& out);

// Reads the whole file into text ("Reading CTR file" messages). 0 or -1.
int read_ctr_file_text(App& app, const std::string& path, std::string& text);

// Reads and parses an OpenAir file into the CTR list (merge question, equal
// names, "%d CTRs read"). Returns the number read, or -1.
int load_ctr_file(App& app, const std::string& path);

// The new list becomes the CTR list, or, after "Keep current CTR list ?"
// answered Yes, goes in front of it.
void merge_ctr_list(App& app, std::vector<Ctr>&& fresh);

// Duplicate names get "(1)", "(2)", ... when the user agrees.
void fix_equal_ctr_names(App& app);
// The renaming itself (no question): true when any duplicate was found.
bool number_equal_names(std::vector<Ctr>& ctrs);

// Sets the selected flags from the list view's rows. Returns the number
// selected, 0 after "No CTR(s) selected" (single: "No CTR selected") and -1
// after "Program error".
int select_ctrs_from_view(App& app, std::string_view caption, bool single = false);

// Copies of the selected CTRs in list order.
std::vector<Ctr> selected_ctrs(const CtrList& list);

}  // namespace zk::airspace
