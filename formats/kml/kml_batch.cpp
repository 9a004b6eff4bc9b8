/*
 * Holds the KML entry points of the batch and file-open paths. The IGC conversion reads the named
 * IGC and writes a KML with pressure altitudes. The check reads a KML and stores its signature
 * outcome in the job state. The text builder takes signing, UTC, altitude and instrument from the
 * current track. The open path hands the read points to the track installer.
 */
#include "formats/kml/kml_batch.h"

#include <cerrno>
#include <vector>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/track_install.h"
#include "formats/common/atomic_file.h"
#include "formats/igc/igc_commands.h"
#include "formats/kml/kml_file.h"
#include "formats/kml/kml_read.h"

namespace zk {

int run_igc_to_kml_job(App& app, const BatchRecord& record) {
    std::vector<TrackPoint> points;
    // A zero result from the IGC reader ends the job with -1.
    if (igc_read_named(app, record.file_name, points) == 0) {
        return -1;
    }
    KmlFileFacts facts;
    facts.pressure_altitude = true;  // IGC files carry pressure altitudes
    return write_kml_file(app, record.file_name, record.overwrite != 0, points, facts);
}

int check_kml_job(App& app, const std::string& path) {
    std::string text;
    if (const int error = read_whole_file(path, text); error != 0) {
        system_error_box(app, "Error opening file", error);
        app.ui->set_status("No positions found");
        // Every failure clears the flag, so a failed check never reads as a good signature.
        app.jobs.last_transfer_failed = 0;
        return -1;
    }
    KmlTrackRead track;
    if (read_kml_track(app, text, false, track) == 0) {
        app.ui->set_status("No positions found");
        app.jobs.last_transfer_failed = 0;
        return -1;
    }
    // The caller reads exit code 1 as "signature good".
    app.jobs.last_transfer_failed = track.signature == kKmlSignatureVerified ? 1 : 0;
    // Any status other than verified is still returned, so the caller can tell a read track from a
    // failed read (-1).
    return track.signature;
}

int kml_batch_text(App& app, std::span<const TrackPoint> points, std::string& bytes) {
    const TrackLog& track = app.track;
    KmlFileFacts facts;
    // Only a trusted download value of exactly 1 asks for a signature.
    facts.sign = track.trusted_download == 1;
    facts.utc = track.utc_times != 0;
    facts.pressure_altitude = track.has_pressure_altitude != 0;
    facts.instrument = track.instrument_description;
    return kml_file_text(app, points, facts, bytes);
}

int kml_open_track(App& app, std::string_view text, std::string_view file_name) {
    KmlTrackRead track;
    if (read_kml_track(app, text, false, track) == 0) {
        return 0;
    }
    // The points are moved into the installer, and any nonzero signature status is passed on as
    // signed.
    return track_install_from_file(app, std::move(track.points), track.utc, track.pressure_altitude,
                                   track.signature != 0, file_name);
}

}  // namespace zk
