// Dialogs with typed fields that core commands open: the flight split, the
// track rotation and the two IGC save dialogs.
#pragma once

#include <functional>

#include "core/ui/ui.h"

class QWidget;

namespace zk::gui {

SplitLogAnswer run_split_log_dialog(QWidget* owner, const SplitLogRequest& request);

// Each shows the fields; the save or OK button calls accept, and the dialog
// closes only when accept returns true. The fields then hold the typed values.
bool run_rotate_track_dialog(QWidget* owner, RotateTrackFields& fields,
                             const std::function<bool(const RotateTrackFields&)>& accept);
bool run_igc_format_dialog(QWidget* owner, IgcFormatFields& fields,
                           const std::function<bool(const IgcFormatFields&)>& accept);
bool run_igc_raw_save_dialog(QWidget* owner, IgcRawSaveFields& fields,
                             const std::function<bool(const IgcRawSaveFields&)>& accept);

// "Set additional csv parameters".
bool run_csv_parameters_dialog(QWidget* owner, CsvParameterFields& fields,
                               const std::function<bool(const CsvParameterFields&)>& accept);

// A dialog with one text field for a setting: explanation lines, the field with
// its unit, OK and Cancel. OK calls accept with the typed text; when it returns
// false the field shows current() again and the dialog stays open.
bool run_value_dialog(QWidget* owner, const std::string& title, const std::string& explanation,
                      const std::string& unit, const std::function<std::string()>& current,
                      const std::function<bool(const std::string&)>& accept);

}  // namespace zk::gui
