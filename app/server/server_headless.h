// "zentrak --server[=PORT]": the command server without a window, until
// SIGINT or SIGTERM.
#pragma once

#include <string_view>

namespace zk {

struct App;

// Whether arg asks for the headless server; port_text gets what follows '='
// (empty for the default port).
bool is_server_argument(std::string_view arg, std::string_view& port_text);

// Serves until SIGINT or SIGTERM; rows and notices go to standard output.
// Returns 0 after a clean stop, 1 when the server could not start.
int run_server_headless(App& app, std::string_view port_text);

}  // namespace zk
