// Reading the command line into the batch record.
#pragma once

#include <string>
#include <string_view>

namespace zk {

struct App;

inline constexpr const char* kParseCaption = "Parsing command line";

// Exit codes of the program: 0 success, 1 a transfer, save or conversion
// failed, 2 the command line was refused or its input file cannot be read.
// CHKKML answers 1 when the logbook's signature verifies and 0 when it does
// not; a logbook that cannot be opened is 2 as well.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitRefused = 2;

// Parses line into app.batch. Returns 0 to go on (app.batch is set when the
// line named anything) or -1 to stop the program at once: after one error box
// (app.batch is then reset and last_transfer_failed set to kExitRefused), or after a
// conversion job that the parser ran itself (last_transfer_failed tells
// whether it failed).
//
// A line whose (unquoted) text does not start with "/" is a file name to open.
// On this platform a path that starts with "/" is one too when it names an
// existing file or its first word holds a second "/" before any "=".
int parse_command_line(App& app, std::string_view line);

// Joins the program's arguments into one command line. An argument that
// carries a blank inside its value is quoted ("/PILOT=Jo Bloggs" becomes
// /PILOT="Jo Bloggs") so that the shell's word splitting survives; a single
// argument that is not a keyword item is quoted as a whole (a file name).
std::string command_line_from_args(int argc, char** argv);

// The keyword summary printed by --help.
std::string command_line_help();

}  // namespace zk
