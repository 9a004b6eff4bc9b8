// The IGC reader: B records become positions, checked character by character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct IgcParseResult {
    std::vector<TrackPoint> points;
    std::string manufacturer;  // three characters of the A record
    std::string logger_id;     // three characters of the A record, "000" when absent
    std::string error;         // the message when the parse failed
};

// Returns the number of positions, or 0 with out.error set. The date header
// is accepted as "HFDTEddmmyy" and as "HFDTEDATE:ddmmyy[,nn]".
int igc_parse(std::string_view text, IgcParseResult& out);

}  // namespace zk
