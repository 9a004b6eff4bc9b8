// Misc menu commands that configure an instrument: the Flymaster's pilot data,
// identifiers, altitude alarm and power-off option, and the Top Navigator's
// UTC offset.
#pragma once

class QMenu;

namespace zk {
struct App;
}

namespace zk::gui {

class MainWindow;

void add_flymaster_commands(MainWindow& window, App& app, QMenu& misc);
void add_topnav_commands(MainWindow& window, App& app, QMenu& misc);

}  // namespace zk::gui
