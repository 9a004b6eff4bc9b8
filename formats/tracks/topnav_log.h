// The Top Navigator log file: a header record, blocks of up to 40 position
// records each stamped by a block record, and "@EOF". The same parser reads
// the instrument's transfer (devices/aircotec) and saved .tnc files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;
struct TrackRead;

// Header record facts.
struct TopNavHeader {
    int format = 1;            // 0, 1 or 2
    uint32_t serial_number = 0;
    uint32_t start_date = 0;   // midnight of the header's date, time base seconds
};

// Parses "@TN..." (exactly 78 characters); false when it is no valid header.
bool parse_topnav_header(std::string_view line, TopNavHeader& header);

class TopNavLogParser {
public:
    enum class Step { More, End, Error };

    // utc_offset: seconds the instrument's clock is ahead of UTC, subtracted
    // from every time; force_format1: the TNCM column reads every file as format 1.
    TopNavLogParser(int32_t utc_offset, bool force_format1);

    // One line, blank runs already collapsed, without its line end; empty
    // lines are skipped by the caller. After Error, code() is the format error.
    Step feed_line(std::string_view line);

    int code() const { return code_; }
    bool header_seen() const { return state_ != State::Header; }
    const TopNavHeader& header() const { return header_; }
    int blocks_with_errors() const { return blocks_with_errors_; }
    std::vector<TrackPoint>& positions() { return positions_; }

    // Called for each stored position and after each flushed block.
    std::function<void(const TrackPoint&)> on_position;
    std::function<void(std::size_t stored)> on_block;

private:
    enum class State { Header, FirstBlock, InBlock };
    struct Slot {
        bool good = false;
        TrackPoint point;
    };
    // 0 or the flush error (10..14).
    int flush(bool last);
    bool parse_position(std::string_view line, TrackPoint& point) const;
    Step fail(int code) {
        code_ = code;
        return Step::Error;
    }

    int32_t utc_offset_;
    bool force_format1_;
    State state_ = State::Header;
    TopNavHeader header_;
    uint32_t day_offset_ = 0;
    int block_time_ = 0;  // seconds of the day
    std::vector<Slot> slots_;
    int blocks_with_errors_ = 0;
    int code_ = 0;
    std::vector<TrackPoint> positions_;
};

// Collapses blank runs to one blank.
std::string collapse_blank_runs(std::string_view text);

// Reads a saved Top Navigator log file ("Reading Top Navigator Log File").
// Returns the number of positions, 0 after a message or when there are none.
int read_tnc_track(App& app, std::string_view text, TrackRead& out);

}  // namespace zk
