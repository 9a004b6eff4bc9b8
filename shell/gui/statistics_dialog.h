// "&Save log (Logvane/.kml)": the "Flight statistics" dialog. The figures of
// the selected positions at once, the distance optimisation on its own thread,
// and the logbook save with a typed description.
#pragma once

class QWidget;

namespace zk {
struct App;
}

namespace zk::gui {

void open_statistics_dialog(QWidget* owner, App& app);

}  // namespace zk::gui
