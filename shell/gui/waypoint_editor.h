// The waypoint editor behind "&New waypoint" and "&Edit waypoint".
#pragma once

#include "core/model/waypoint.h"

class QWidget;

namespace zk {
struct App;
}

namespace zk::gui {

// Shows waypoint in the editor; OK stores the checked fields back into it and
// returns true, Cancel leaves it unchanged. A failed check keeps the editor open.
bool edit_waypoint_dialog(QWidget* owner, App& app, Waypoint& waypoint, bool utm);

// "&New waypoint": the editor on a fresh waypoint stamped now, then the insert.
void new_waypoint(QWidget* owner, App& app);
// "&Edit waypoint": the first selected waypoint in the editor, written back on OK.
void edit_waypoint(QWidget* owner, App& app);

}  // namespace zk::gui
