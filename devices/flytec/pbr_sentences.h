// The $PBR sentences of the Flytec and Braeuniger instruments: requests the
// program writes and the line assembly of the answers it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/waypoint.h"

namespace zk::flytec {

inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;

// "$" + body + "*" + two upper-case hex digits + CR LF.
std::string pbr_sentence(std::string_view body);

// Requests, without the leading XON the writer puts in front.
inline constexpr std::string_view kProductRequest = "$PBRSNP,*21\r\n";
inline constexpr std::string_view kTrackListRequest = "$PBRTL,*74\r\n";
inline constexpr std::string_view kLatestFlightRequest = "$PBRIGC,*21\r\n";
inline constexpr std::string_view kWaypointsRequest = "$PBRWPS,*38\r\n";
// Flight number nn (0..99) of the track list.
std::string flight_request(int flight_number);

// One waypoint as the instrument takes it: DDMM.mmm / DDDMM.mmm rounded to the
// thousandth of a minute, an empty identifier, the comment cut or padded to
// 17 characters (separators in it become blanks), altitude clamped to 0..9999 metres.
std::string waypoint_upload_sentence(const Waypoint& waypoint);

// Thousandths of an arc-minute from radians, rounded to nearest.
int32_t radians_to_milliminutes(double radians);

// Collects '$' lines: bytes before '$' are ignored, characters up to CR are
// kept (at most 80), and the LF after the CR completes the line.
class SentenceAssembler {
public:
    static constexpr std::size_t kMaxLine = 80;
    // True when byte completed a line; line() then holds it ("$..." without CR LF).
    bool feed(uint8_t byte);
    const std::string& line() const { return line_; }
    void reset();

private:
    enum class State { Waiting, Collecting, AwaitLf };
    State state_ = State::Waiting;
    std::string line_;
};

}  // namespace zk::flytec
