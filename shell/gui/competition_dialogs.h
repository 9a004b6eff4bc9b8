// The competition dialogs: "Save competition log", "Select pilot",
// "Competition Mode" and "Set Competition Times".
#pragma once

#include <functional>

#include "core/ui/ui.h"

class QWidget;

namespace zk {
struct App;
}

namespace zk::gui {

bool run_competition_pilot_dialog(QWidget* owner, CompetitionPilotFields& fields,
                                  const std::function<bool(const CompetitionPilotFields&)>& accept);
bool run_select_pilot_dialog(QWidget* owner, SelectPilotFields& fields,
                             const std::function<bool(const SelectPilotFields&)>& accept);
// Returns true when OK was pressed (the mode flag is then stored).
bool run_competition_mode_dialog(QWidget* owner, App& app);

}  // namespace zk::gui
