/*
 * Installs new content as the application's current track or waypoint list. Downloads are moved in
 * directly with the driver's facts. A file read goes through the reversal question, then the
 * Overwrite/Append dialog when a track is loaded, then track_clear and the file facts, and finally
 * the status lines and a refresh of the track view. Identity strings from a driver replace the old
 * ones only when they are non-empty.
 */
#include "core/model/track_install.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/model/time_order.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/time_text.h"

namespace zk {

namespace {

// An empty value keeps the field's previous text, so an instrument that reports nothing leaves the
// old identity in place; longer text is cut to max characters.
void copy_cut(std::string& field, const std::string& value, std::size_t max) {
    if (!value.empty()) field = value.substr(0, max);
}

void copy_identity(TrackLog& track, const InstrumentIdentity& identity) {
    copy_cut(track.instrument_name, identity.instrument_name, kInstrumentNameMax);
    copy_cut(track.instrument_description, identity.instrument_description, kInstrumentDescriptionMax);
    copy_cut(track.owner_tag, identity.owner_tag, kOwnerTagMax);
}

// Both vectors must be non-empty. The caller uses this only when the current track has points and
// after the incoming ones were checked non-empty, and removing reversals always keeps the first
// position.
NewTrackLogInfo new_track_log_info(const std::vector<TrackPoint>& current, const std::vector<TrackPoint>& incoming) {
    NewTrackLogInfo info;
    info.current_first = date_time_text(current.front().time);
    info.current_last = date_time_text(current.back().time);
    info.current_duration = duration_text(current.back().time - current.front().time);
    info.new_first = date_time_text(incoming.front().time);
    info.new_last = date_time_text(incoming.back().time);
    info.new_duration = duration_text(incoming.back().time - incoming.front().time);
    return info;
}

}  // namespace

void track_clear(TrackLog& track) {
    track.points = {};
    track.raw_igc.clear();
    track.raw_dump = {};
    track.trusted_download = 0;
    track.saved = 0;
    track.has_pressure_altitude = 0;
}

void track_install_downloaded(App& app, DownloadedTrack&& download) {
    TrackLog& track = app.track;
    const SourceKind kind = download.source_kind;
    track.points = {};
    if (kind != SourceKind::Flytec && kind != SourceKind::Dsx && kind != SourceKind::IqBasic) {
        track.raw_igc.clear();
    }
    if (kind != SourceKind::Aircotec) {
        track.raw_dump = {};
    }
    track.points = std::move(download.points);
    download.points = {};
    track.source_kind = kind;
    track.trusted_download = download.trusted_download;
    track.utc_times = download.utc_times;
    track.has_pressure_altitude = download.has_pressure_altitude;
    track.protocol = download.protocol;
    copy_identity(track, download.identity);
    track.download_time = system_time_now();
    track.saved = 0;
}

void waypoints_install_downloaded(App& app, std::vector<Waypoint>&& waypoints, const InstrumentIdentity& identity) {
    app.waypoints.items = std::move(waypoints);
    app.waypoints.items.shrink_to_fit();  // an installed list has room for exactly its entries
    waypoints = {};
    copy_identity(app.track, identity);
}

int track_install_from_file(App& app, std::vector<TrackPoint>&& points, bool utc, bool pressure,
                            bool signature_verified, std::string_view file_name, RawIgcBuffer raw_igc) {
    constexpr std::string_view kReadCaption = "Read track log";
    if (points.empty()) {
        app.ui->set_status("No positions found");
        return 0;
    }

    // This is a zero-based index, but the message counts from 1, so a first reversal at index 2
    // reads "pos. 3".
    int first_reversal = 0;
    if (count_time_reversals(points, first_reversal) > 0) {
        char text[120];
        std::snprintf(text, sizeof text, "One or more positions (the first at pos. %d) go backwards in time. Remove ?",
                      first_reversal + 1);
        const int answer = yes_no_cancel_box(app, text, kReadCaption);
        if (answer == kBoxYes) {
            remove_bad_timestamps(points);
            // After positions are dropped, the status no longer reports "Signature ok".
            signature_verified = false;
        } else if (answer != kBoxNo) {
            app.ui->set_status("Operation aborted");
            return 0;
        }
    }

    TrackLog& track = app.track;
    if (!track.points.empty()) {
        const NewTrackLogChoice choice = app.ui->new_track_log_dialog(new_track_log_info(track.points, points));
        if (choice == NewTrackLogChoice::Cancel) {
            return 0;
        }
        if (choice == NewTrackLogChoice::Append) {
            // Times must strictly increase across the join: a current track ending at 5000 and a
            // new one starting at 5000 is refused.
            if (track.points.back().time >= points.front().time) {
                error_box(app, "New track overlaps current one", "Append track");
                return 0;
            }
            // Clearing the segment flag makes the appended positions continue the last segment of
            // the current track instead of starting a new one.
            points.front().flags &= ~kSegmentStart;
            std::vector<TrackPoint> joined;
            joined.reserve(track.points.size() + points.size());
            joined.insert(joined.end(), track.points.begin(), track.points.end());
            joined.insert(joined.end(), points.begin(), points.end());
            points = std::move(joined);
            signature_verified = false;
            // The joined track is installed with utc_times 0, whatever the file said.
            utc = false;
            raw_igc.clear();  // the file's own text no longer describes the track
        }
    }

    // track_clear leaves instrument_name and owner_tag, which this path keeps;
    // instrument_description and pilot_name are cleared just below.
    track_clear(track);
    track.points = std::move(points);
    points = {};
    track.comp_id = -1;
    track.civl_id = -1;
    track.trusted_download = 0;
    track.utc_times = utc ? 1 : 0;
    track.has_pressure_altitude = pressure ? 1 : 0;
    track.source_kind = SourceKind::File;
    track.instrument_description.clear();
    track.pilot_name.clear();
    track.download_time = system_time_now();
    track.raw_igc = std::move(raw_igc);

    // After an append, this counts the old and new positions together.
    const int count = track.count();
    char status[80];
    std::snprintf(status, sizeof status, signature_verified ? "%d positions read (Signature ok)" : "%d positions read",
                  count);
    app.ui->set_status(status);
    app.ui->set_detail(file_name);
    app.ui->refresh_view(kViewTrackLog);
    return count;
}

}  // namespace zk
