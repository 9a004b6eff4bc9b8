// "Set &COM port": the port the device jobs connect to.
#pragma once

class QWidget;

namespace zk {
struct App;
}

namespace zk::gui {

// Returns true when the configured port changed (the caller refreshes the title).
bool open_port_dialog(QWidget* owner, App& app);

}  // namespace zk::gui
