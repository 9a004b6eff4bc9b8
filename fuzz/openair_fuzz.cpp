// parse_openair: any text gives CTRs whose points lie on the globe, or a
// refusal that leaves nothing behind.
#include <string>
#include <vector>

#include "airspace/openair_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

bool on_globe(double latitude, double longitude) {
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<zk::Ctr> ctrs;
    std::string message;
    const int count = zk::airspace::parse_openair(zk::fuzz::bytes_of(data, size), ctrs, message);
    if (count < 0) {
        if (!ctrs.empty() || message.empty()) zk::fuzz::finding();
        return 0;
    }
    for (const zk::Ctr& ctr : ctrs) {
        for (const zk::CtrSegment& s : ctr.segments) {
            if (!on_globe(s.latitude, s.longitude) || !on_globe(s.start_latitude, s.start_longitude) ||
                !on_globe(s.end_latitude, s.end_longitude)) {
                zk::fuzz::finding();
            }
        }
    }
    return 0;
}
