// Row counts and cell texts of the four lists, as the list view shows them.
#pragma once

#include <string>
#include <vector>

#include "core/model/pilot.h"

namespace zk {
struct App;
}

namespace zk::gui {

int list_row_count(const App& app, int view_mode);
// "Name", "Comp. ID", "CIVL ID", "Device" (the device texts joined).
std::vector<std::string> pilot_row_texts(const PilotEntry& pilot);
std::vector<std::string> list_row_texts(const App& app, int view_mode, bool utm, int row);

}  // namespace zk::gui
