// The command syntax of the command server:
//   $Zentrak /gps=iqcompeo /com=3
//   $Zentrak /track=2
//   $Zentrak /abort=1
// Parameters are "/name=value" separated by blanks; a value may be quoted
// with '"'. Names and values are compared byte for byte (lower case).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

inline constexpr std::string_view kServerCommandPrefix = "$Zentrak ";
inline constexpr int kServerNoProtocol = -1;

struct ServerCommand {
    std::optional<uint32_t> com;
    std::optional<int> protocol;  // from gps=
    std::optional<uint32_t> abort;
    std::optional<uint32_t> track;
};

// The protocol a gps= value selects, or -1 for an unknown type.
int server_gps_protocol(std::string_view value);
// Whether the server can run a download with this protocol at all.
bool server_protocol_runnable(int protocol);

// Returns 0, or -1 with the failure text in error.
int parse_server_command(std::string_view text, ServerCommand& command, std::string& error);

}  // namespace zk
