// Dialogs that core logic opens in the middle of a job or a file read.
#pragma once

#include <QString>

#include "core/ui/ui.h"

class QWidget;

namespace zk::gui {

// "New Track Log": overwrite the current track, append the new one, or cancel.
NewTrackLogChoice run_new_track_log_dialog(QWidget* owner, const NewTrackLogInfo& info);

// The instrument's flight list: OK takes the selected rows, "&All" every row, Cancel none.
TrackListAnswer run_track_list_dialog(QWidget* owner, const TrackListRequest& request);

// "File already exists" of the logbook save: "&Append", "&Overwrite", "&Cancel".
ExistingFileChoice run_existing_file_dialog(QWidget* owner, const QString& file_name);

// "Select track": the chosen row, -1 for Cancel, -2 for OK without a row.
int run_select_track_dialog(QWidget* owner, const std::vector<std::string>& rows);

// "Modify waypoint ID" for an identifier that needs changing.
WaypointIdChoice run_modify_waypoint_id_dialog(QWidget* owner, const QString& id);

}  // namespace zk::gui
