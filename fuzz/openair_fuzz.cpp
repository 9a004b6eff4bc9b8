// parse_openair: any text gives CTRs whose points lie on the globe, or a
// refusal that leaves nothing behind; what was read comes back through the
// OpenAir writer and the parser within the format's precision (whole seconds
// of arc: under 25 m).
#include <string>
#include <vector>

#include "airspace/ctr_writers.h"
#include "airspace/openair_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

// The bounds are inclusive, so the poles and the ±180° meridian count as on the globe.
bool on_globe(double latitude, double longitude) {
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

// Degrees are turned to radians with π/180 and then to semicircles, the units near compares.
int32_t semicircles(double degrees) { return zk::radians_to_semicircles(degrees * 0.017453292519943295); }

// True when the two positions are within 25 m of each other, the format's precision.
bool near_degrees(double lat_a, double lon_a, double lat_b, double lon_b) {
    return zk::fuzz::near(semicircles(lat_a), semicircles(lon_a), semicircles(lat_b), semicircles(lon_b), 25.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<zk::Ctr> ctrs;
    std::string message;
    const int count = zk::airspace::parse_openair(zk::fuzz::bytes_of(data, size), ctrs, message);
    // A refusal must come with a message and with no CTRs left behind.
    if (count < 0) {
        if (!ctrs.empty() || message.empty()) zk::fuzz::finding();
        return 0;
    }
    // The centre, start and end of every segment must lie on the globe, whatever its kind.
    for (const zk::Ctr& ctr : ctrs) {
        for (const zk::CtrSegment& s : ctr.segments) {
            if (!on_globe(s.latitude, s.longitude) || !on_globe(s.start_latitude, s.start_longitude) ||
                !on_globe(s.end_latitude, s.end_longitude)) {
                zk::fuzz::finding();
            }
        }
    }
    // An empty result has nothing to write back.
    if (ctrs.empty()) return 0;

    // Written and read again, the text must give the same number of CTRs. Then, segment by
    // segment, the kind must match and all three points must be within 25 m.
    const std::string text = zk::airspace::format_openair(ctrs);
    std::vector<zk::Ctr> again;
    if (zk::airspace::parse_openair(text, again, message) < 0 || again.size() != ctrs.size()) {
        zk::fuzz::finding("OpenAir not read back: " + message + "\n" + text);
    }
    for (std::size_t c = 0; c < ctrs.size(); ++c) {
        const std::vector<zk::CtrSegment>& a = ctrs[c].segments;
        const std::vector<zk::CtrSegment>& b = again[c].segments;
        if (a.size() != b.size()) zk::fuzz::finding("segments differ\n" + text);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].kind != b[i].kind || !near_degrees(a[i].latitude, a[i].longitude, b[i].latitude, b[i].longitude) ||
                !near_degrees(a[i].start_latitude, a[i].start_longitude, b[i].start_latitude, b[i].start_longitude) ||
                !near_degrees(a[i].end_latitude, a[i].end_longitude, b[i].end_latitude, b[i].end_longitude)) {
                zk::fuzz::finding("segment " + std::to_string(i) + " moved\n" + text);
            }
        }
    }
    return 0;
}
