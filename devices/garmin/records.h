// Garmin record layouts both ways: D300-D304 track points, the D310 track
// header, and the D100-D110 and D150-D155 waypoints. All integers little-endian,
// positions in semicircles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/track_point.h"
#include "core/model/waypoint.h"

namespace zk::garmin {

// Decodes one track point of the given type. False when the data is shorter
// than the type needs (or the type is unknown). flags bit 0 comes from the
// new-track byte; the caller forces it on the first point of a download.
bool decode_track_point(uint16_t type, std::span<const uint8_t> data, TrackPoint& point);

// Adds a decoded point to a track download. A point off the globe (a
// receiver's "no position", latitude 0x7FFFFFFF) is left out, and its
// new-track mark passes to the next point kept; the first point kept starts
// a segment. False when the point was left out.
bool keep_track_point(std::vector<TrackPoint>& points, TrackPoint point, bool& pending_segment);

// A track point of D300 (13 bytes), D301 (21) or D302 (25) for a track upload:
// the position, every other byte 0.
std::vector<uint8_t> encode_upload_point(uint16_t type, int32_t latitude, int32_t longitude);

// The D310 header of an uploaded track: display 1, colour 0, the name (at most
// 50 characters) and its terminator.
std::vector<uint8_t> encode_track_header(const std::string& name);

// Decodes a Pid_Wpt_Data packet. 0, -1 for a wrong id or a short packet, -2 for
// a D109/D110 whose dtyp or attribute byte is wrong. now is the time given to
// types without a time field.
int decode_waypoint(uint16_t type, uint16_t packet_id, std::span<const uint8_t> data, uint32_t now,
                    Waypoint& waypoint);

// The data of a Pid_Wpt_Data packet for an upload.
std::vector<uint8_t> encode_waypoint(uint16_t type, const Waypoint& waypoint);

// The texts as an upload writes them: fixed identifier (6 characters) and
// fixed comment (40); the variable identifier and comment of D108-D110.
std::string fixed_identifier(std::string_view id);
std::string fixed_comment(std::string_view comment);
std::string variable_text(std::string_view text, std::size_t limit);

}  // namespace zk::garmin
