// Row counts and cell texts of the four lists, as the list view shows them.
#pragma once

#include <string>
#include <vector>

namespace zk {
struct App;
}

namespace zk::gui {

int list_row_count(const App& app, int view_mode);
std::vector<std::string> list_row_texts(const App& app, int view_mode, bool utm, int row);

}  // namespace zk::gui
