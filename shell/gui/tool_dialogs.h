// The coordinate tools of the Edit menu: "&Calculate distance" and
// "Convert &Position".
#pragma once

class QWidget;

namespace zk {
struct App;
}

namespace zk::gui {

void open_distance_dialog(QWidget* owner, App& app);
void open_conversion_dialog(QWidget* owner, App& app);

}  // namespace zk::gui
