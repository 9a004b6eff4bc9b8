// Socket errors by their POSIX names, for the server's messages.
#pragma once

#include <string>

namespace zk {

// "EADDRINUSE", "ECONNRESET", ...; "UNKNOWN" for any other code.
std::string socket_error_name(int error_code);

}  // namespace zk
