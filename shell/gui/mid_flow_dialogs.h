// Dialogs that core logic opens in the middle of a job or a file read.
#pragma once

#include "core/ui/ui.h"

class QWidget;

namespace zk::gui {

// "New Track Log": overwrite the current track, append the new one, or cancel.
NewTrackLogChoice run_new_track_log_dialog(QWidget* owner, const NewTrackLogInfo& info);

// The instrument's flight list: OK takes the selected rows, "&All" every row, Cancel none.
TrackListAnswer run_track_list_dialog(QWidget* owner, const TrackListRequest& request);

}  // namespace zk::gui
