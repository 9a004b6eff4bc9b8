// parse_command_line: any line is taken or refused. Lines naming a conversion
// are left out: the parser runs those itself, and a fuzzer must not write
// files wherever a mutated path points.
#include <algorithm>
#include <cctype>
#include <string>

#include "app/batch/command_line.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string line(zk::fuzz::bytes_of(data, size));
    std::string upper = line;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper.find("2KML") != std::string::npos) return 0;
    zk::fuzz::QuietApp q;
    zk::parse_command_line(q.app, line);
    return 0;
}
