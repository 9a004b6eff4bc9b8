// parse_server_command: what a TCP client sends is taken or refused with the
// text the client is answered with.
#include <string>

#include "app/server/server_command.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::ServerCommand command;
    std::string error;
    if (zk::parse_server_command(zk::fuzz::bytes_of(data, size), command, error) != 0 && error.empty()) {
        zk::fuzz::finding();
    }
    return 0;
}
