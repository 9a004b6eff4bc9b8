// Progress texts relayed to the program that started a batch job.
//
// The caller names a Unix domain datagram socket with NOTIFY=<path>. Each
// relayed text is one datagram sent to that path:
//
//   bytes 0..3   the data word, unsigned 32-bit little-endian: the SESSION
//                number when one was given, else the millisecond tick taken
//                when NOTIFY was parsed
//   bytes 4..    the text, without terminator (its length is the rest of
//                the datagram)
//
// Every relay does nothing unless a batch record exists and something was
// listening on the path when the command line was parsed. A datagram that
// cannot be delivered (the caller went away, its queue is full) is dropped:
// the relay never blocks or fails a transfer. Safe to call from the worker.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/model/track_point.h"

namespace zk {

struct App;
struct BatchRecord;

// Batch progress and results, the flight list text, drivers' progress texts.
void relay_text(App& app, std::string_view text);
// "Waypoint count %d", at most once per 1000 ms from the start of the upload.
void relay_waypoint_count(App& app, int count);
// "Byte count %d".
void relay_byte_count(App& app, int count);
// "Pos=%.6f,%.6f,%d" for a position at least SENDLOG seconds after the last
// relayed one; nothing when SENDLOG is 0.
void relay_position(App& app, const TrackPoint& point);

// Starts the waypoint-count clock (at the start of an upload).
void relay_start_waypoint_clock(App& app);

// The data word a relayed datagram carries for this record.
uint32_t relay_data_word(const BatchRecord& record);

// Whether a datagram socket is bound at path (something listens there).
bool relay_listener_exists(std::string_view path);

// The millisecond tick counter the relay uses (monotonic, wraps at 2^32).
uint32_t tick_count_ms();

}  // namespace zk
