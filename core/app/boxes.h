// The program's message boxes. In a batch run without a window (WIN=0) the
// error, information and notice boxes are not shown; in every batch run each
// box is also written to standard error as "caption: text" so that the caller's
// log says why a job failed.
#pragma once

#include <string_view>

namespace zk {

struct App;

void error_box(App& app, std::string_view text, std::string_view caption);
// An error box whose text (cut like any box text) is followed on the next lines
// by an explanation of what the user can do, which is not cut.
void error_box_explained(App& app, std::string_view text, std::string_view caption,
                         std::string_view explanation);
void info_box(App& app, std::string_view text, std::string_view caption);
void notice_box(App& app, std::string_view text, std::string_view caption);
int confirm_box(App& app, std::string_view text, std::string_view caption);       // 1 Ok, 2 Cancel
int yes_no_box(App& app, std::string_view text, std::string_view caption);        // 6 Yes, 7 No
int yes_no_cancel_box(App& app, std::string_view text, std::string_view caption); // 6, 7, 2
// The system's message for error_code (an errno value), shown as an error box.
void system_error_box(App& app, std::string_view caption, int error_code);

// Refuses a command with "Busy GPS driver" during a transfer, and with
// "Incorrect view mode" when required_view (>= 0) is not on screen.
// Returns 0 when the command may run, -1 after the box.
int command_guard(App& app, std::string_view caption, int required_view = -1);

}  // namespace zk
