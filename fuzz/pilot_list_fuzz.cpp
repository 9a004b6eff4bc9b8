// decode_pilot_list: FS and race databases (the XML subset) and CSV lists are
// taken or refused with a message.
#include <string>

#include "competition/pilot_list_decode.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zk::PilotList list;
    std::string error;
    if (zk::decode_pilot_list(zk::fuzz::bytes_of(data, size), list, error) != 0 && error.empty()) {
        zk::fuzz::finding();
    }
    return 0;
}
