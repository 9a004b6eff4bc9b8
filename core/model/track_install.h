// Replacing the current track log and waypoint list: downloads, file reads,
// appends.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/model/track_log.h"
#include "core/model/waypoint.h"

namespace zk {

struct App;

// Frees the points and both raw buffers and resets count, trusted_download,
// saved and has_pressure_altitude. Source kind, utc_times and the identity
// strings stay.
void track_clear(TrackLog& track);

// What a track-download worker hands over.
struct DownloadedTrack {
    std::vector<TrackPoint> points;
    SourceKind source_kind = SourceKind::File;
    int32_t trusted_download = 0;
    int32_t utc_times = 0;
    int32_t has_pressure_altitude = 0;
    int32_t protocol = 0;
    InstrumentIdentity identity;
};

// Installs a finished download: frees the old points, the raw IGC buffer
// (unless the new source kind is Flytec, DSX or IQ Basic, whose drivers have just
// filled it) and the raw dump (unless Aircotec); moves the points in, copies the
// facts and every non-empty identity string, stamps download_time.
// The caller (the job's completion) applies the download filters before and
// clears the busy flag, refreshes and posts the completion after.
void track_install_downloaded(App& app, DownloadedTrack&& download);

// Installs a downloaded waypoint list; the identity strings are copied when non-empty.
void waypoints_install_downloaded(App& app, std::vector<Waypoint>&& waypoints, const InstrumentIdentity& identity);

// Installs positions read from a file (Open log, readers, batch LOGFILE):
// asks about positions that go backwards in time, offers Overwrite/Append when a
// track is loaded, refuses an overlapping append, installs, reports
// "%d positions read[ (Signature ok)]" and shows file_name on the second line.
// A non-empty raw_igc (the file's own IGC text) is kept with the new track,
// except after an append. Returns the number of positions now in the track, or
// 0 when nothing was installed (no positions, cancelled, overlap).
int track_install_from_file(App& app, std::vector<TrackPoint>&& points, bool utc, bool pressure,
                            bool signature_verified, std::string_view file_name, RawIgcBuffer raw_igc = {});

}  // namespace zk
