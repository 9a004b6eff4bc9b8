// The MXP track log: a header line and numbered position lines, each with a
// checksum, all fields hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk::aircotec {

class MxpDecoder {
public:
    // top_navigator: the "@tn" column (else "@xc"); utc_offset is subtracted
    // from the times of the Top Navigator column only.
    MxpDecoder(bool top_navigator, int32_t utc_offset);

    // One complete line without its line end. 0, or the error code (1..18).
    int feed_line(std::string_view line);

    bool header_seen() const { return header_seen_; }
    bool complete() const { return header_seen_ && positions_.size() >= count_; }
    uint32_t count() const { return count_; }
    int format() const { return format_; }
    uint32_t serial_number() const { return serial_; }
    const std::string& description() const { return description_; }
    std::vector<TrackPoint>& positions() { return positions_; }

private:
    int header(std::string_view line);
    int position(std::string_view line);

    bool top_navigator_;
    int32_t utc_offset_;
    bool header_seen_ = false;
    uint32_t start_ = 0;
    uint32_t count_ = 0;
    int format_ = 0;
    uint32_t serial_ = 0;
    std::string description_;
    int last_record_ = -1;
    uint32_t last_offset_ = 0;
    uint32_t day_offset_ = 0;
    std::vector<TrackPoint> positions_;
};

// "E202 Too long line" ... by code.
std::string mxp_error_text(int code);

}  // namespace zk::aircotec
