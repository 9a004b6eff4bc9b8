// Readers of the track log files. Each one takes the whole file (text or
// bytes), reports its first error in a box with its own caption and then
// returns 0 with out.points empty; on success it returns the number of
// positions. Unless a format says otherwise the facts stay false, only the
// first position carries the segment-start bit, and pressure altitude and
// depth stay 0.
#pragma once

#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

struct App;

struct TrackRead {
    std::vector<TrackPoint> points;
    bool signature_verified = false;
    bool utc = false;
    bool pressure = false;
};

int read_csv_track(App& app, std::string_view text, TrackRead& out);
int read_plt_track(App& app, std::string_view text, TrackRead& out);
int read_gpx_track(App& app, std::string_view text, TrackRead& out);
int read_mps_track(App& app, std::string_view bytes, TrackRead& out);
int read_dat_track(App& app, std::string_view bytes, TrackRead& out);
int read_magellan_track(App& app, std::string_view text, TrackRead& out);

// Reads "base.dat" for the command line's DAT-to-KML conversion (caption
// "Reading .dat log file" for the file errors). Returns the number of
// positions, 0 after a message; out.utc tells whether the times are UTC.
int read_dat_named(App& app, std::string_view base, TrackRead& out);

}  // namespace zk
