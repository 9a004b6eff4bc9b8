// The "&CTR" menu: instrument transfers of the CTR list, CTR files and the
// Edit CTR / New CTR dialog.
#pragma once

class QMenuBar;

namespace zk {
struct App;
}

namespace zk::gui {

class MainWindow;

void add_ctr_menu(MainWindow& window, App& app, QMenuBar& bar);

// Upload of the selected CTRs (access 7) and CTR list download (access 8).
// Return 0 when the job runs, -1 otherwise.
int start_ctr_upload(App& app, int protocol);
int start_ctr_download(App& app, int protocol);

}  // namespace zk::gui
