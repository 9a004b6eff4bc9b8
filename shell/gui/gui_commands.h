// The menu commands whose work is done elsewhere in the program (device jobs,
// file readers and writers, the model's edits), added to the main window's menus.
#pragma once

#include <string_view>

class QMenu;
class QMenuBar;

namespace zk {
struct App;
}

namespace zk::gui {

class MainWindow;

void add_file_commands(MainWindow& window, App& app, QMenu& menu);
void add_edit_commands(MainWindow& window, App& app, QMenu& menu);
// The instrument menus ("&Logs", "&Wpts", "&CTR") and the quick-read buttons.
void add_device_menus(MainWindow& window, App& app, QMenuBar& bar);
void add_misc_commands(MainWindow& window, App& app, QMenu& menu);
// "Show &Vario", "Show &Glide", "Show &Polar", "Set intervals".
void add_view_commands(MainWindow& window, App& app, QMenu& menu);

// The field of "Loop flight gap distance": whole metres, 0 disables the loop
// courses. "Missing input" / "Bad input" (caption "Set gap distance") and -1
// leave the setting unchanged.
int set_loop_gap_text(App& app, std::string_view text);

}  // namespace zk::gui
