// Magellan's NMEA extension: framing of received sentences, decoding of
// $PMGNVER, $PMGNTRK and $PMGNWPL, and the upload sentence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"
#include "core/model/waypoint.h"

namespace zk::magellan {

inline constexpr std::string_view kVersionCommand = "$PMGNCMD,VERSION*28\r\n";
inline constexpr std::string_view kTrackCommand = "$PMGNCMD,TRACK,2*23\r\n";
inline constexpr std::string_view kWaypointCommand = "$PMGNCMD,WAYPOINT*71\r\n";
inline constexpr std::string_view kStopCommand = "$PMGNCMD,STOP*6A\r\n";
inline constexpr std::string_view kEndCommand = "$PMGNCMD,END*3D\r\n";

// Frames received bytes into sentences: '$' starts one, the text up to '*'
// (at most 100 characters kept) is XORed, two hex digits, CR and LF follow.
class SentenceFramer {
public:
    // 1: a sentence is complete (text()); 0: more bytes wanted; a framing error:
    // 2 bad hex digit, 3 no CR, 4 no LF, 5 checksum mismatch.
    int feed(uint8_t byte);
    // The sentence text between '$' and '*'.
    const std::string& text() const { return text_; }
    void reset() { state_ = State::Idle; }

private:
    enum class State { Idle, Body, Hex1, Hex2, Cr, Lf };
    State state_ = State::Idle;
    std::string text_;
    uint8_t sum_ = 0;
    int given_ = 0;
    bool sum_ok_ = false;
};

// Splits at commas; leading blanks of each field are skipped. Field 0 is the
// sentence name.
std::vector<std::string_view> split_fields(std::string_view text);

struct VersionAnswer {
    int product = 0;
    int version = 0;  // x 100; 0 when not a number
    std::string version_text;
    std::string description;  // 60 characters
};
// From the fields of a $PMGNVER sentence; false when it has too few.
bool decode_version(const std::vector<std::string_view>& fields, VersionAnswer& out);

// A $PMGNTRK sentence: 0 a position in point (flags left 0), 1 a fix that is
// not valid (skipped), or minus the format error code (1-21).
int decode_track_point(const std::vector<std::string_view>& fields, TrackPoint& point);

// A $PMGNWPL sentence: 0, or minus the format error code (1-16). time and type
// are left to the caller.
int decode_waypoint(const std::vector<std::string_view>& fields, Waypoint& waypoint);

// The $PMGNWPL upload sentence with checksum and CR LF.
std::string waypoint_upload_sentence(const Waypoint& waypoint);

}  // namespace zk::magellan
