// "&OLC statistics (use IGC buffer)" and "OLC statistics (use selected pos.)":
// the contest courses of a flight and the .olc claim file.
#pragma once

class QWidget;

namespace zk {
struct App;
}

namespace zk::gui {

// from_igc_buffer: the raw IGC text of the last download, else the selected positions.
void open_olc_dialog(QWidget* owner, App& app, bool from_igc_buffer);

}  // namespace zk::gui
