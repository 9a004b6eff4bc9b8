// Waypoint identifier and comment text, shared by the waypoint file readers,
// the instrument protocols and the waypoint editor.
#pragma once

#include <string>
#include <string_view>

namespace zk {

// File readers: skips leading blanks (nothing left: -1), then takes at most 6
// characters of '-', 0-9, A-Z; a blank or the sixth character ends the
// identifier. Strict: any other character, or anything but blanks after the
// identifier, gives -2. Lenient: lower case is raised, other characters
// become '-', and the rest after six characters is cut.
// On success out holds 1..6 characters; on failure out is untouched.
int normalise_waypoint_id(std::string_view text, bool strict, std::string& out);

// Editor: 1..6 characters of '-', 0-9, A-Z, a-z (raised); anything else -1.
int parse_waypoint_id(std::string_view text, std::string& out);

// At most 40 characters; every character that is not an ASCII letter, digit or
// blank becomes '-'; trailing blanks are cut.
std::string normalise_comment(std::string_view text);

}  // namespace zk
