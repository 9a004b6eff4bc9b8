/*
 * Opens a track log named on the command line. It picks a reader by the name's extension, reads
 * the whole file, parses it, installs the positions and shows the count on the status line. IGC
 * files take their own path, so the file's text stays with the track. Every other reader fills a
 * TrackRead whose points, UTC and pressure facts and signature result go to the track installer.
 */
#include "app/batch/log_file_open.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "app/batch/command_line.h"
#include "core/model/track_install.h"
#include "formats/common/atomic_file.h"
#include "formats/igc/igc_commands.h"
#include "formats/tracks/track_commands.h"
#include "formats/tracks/topnav_log.h"
#include "formats/tracks/track_readers.h"

namespace zk {

namespace {

int read_log_file(App& app, const std::string& path, std::string& text) {
    if (const int error = read_whole_file(path, text); error != 0) {
        // The read error code goes to the system error box, and nothing is installed.
        system_error_box(app, "Error opening file", error);
        return -1;
    }
    return 0;
}

// The readers that produce positions and facts for the track installer.
using TrackReader = int (*)(App&, std::string_view, TrackRead&);

int read_kml(App& app, std::string_view text, TrackRead& out) {
    return read_track_by_extension(app, ".kml", text, out);
}

struct ReaderRow {
    std::string_view extension;
    TrackReader reader;  // null: the IGC reader, which keeps the file's text
};

// Extensions compared exactly, in lower case.
constexpr std::array<ReaderRow, 9> kReaders{{
    {".kml", read_kml},
    {".plt", read_plt_track},
    {".dat", read_dat_track},
    {".tnc", read_tnc_track},
    {".mps", read_mps_track},
    {".log", read_magellan_track},
    {".igc", nullptr},
    {".gpx", read_gpx_track},
    {".csv", read_csv_track},
}};

// A zero or negative count both show "No positions found"; the "Signature ignored" text is printed
// whatever the signature result.
void report_read(App& app, int installed) {
    if (installed <= 0) {
        app.ui->set_status("No positions found");
        return;
    }
    char status[64];
    std::snprintf(status, sizeof status, "%d positions read (Signature ignored)", installed);
    app.ui->set_status(status);
}

}  // namespace

int open_batch_log_file(App& app, std::string_view file_name) {
    // The last dot may lie in a directory name: "dir.v2/track" yields "/track", which is refused
    // as unsupported. "track.IGC" is refused too, because the comparison is case-sensitive.
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) {
        error_box(app, "Missing track log file extension", kParseCaption);
        return -1;
    }
    const std::string_view extension = file_name.substr(dot);
    const ReaderRow* row = nullptr;
    for (const ReaderRow& candidate : kReaders) {
        // The extensions in kReaders are distinct, so at most one row matches.
        if (candidate.extension == extension) {
            row = &candidate;
        }
    }
    if (row == nullptr) {
        error_box(app, "Unsupported track log file extension", kParseCaption);
        return -1;
    }
    // Only .igc may have a null reader; any other row without one is refused with a box naming the
    // extension.
    if (row->reader == nullptr && extension != ".igc") {
        error_box(app, "Reading " + std::string(extension) + " files is not available in this build", kParseCaption);
        return -1;
    }
    const std::string path(file_name);
    std::string text;
    if (read_log_file(app, path, text) != 0) {
        return -1;
    }
    int installed = 0;
    if (row->reader == nullptr) {
        // The IGC file's text stays beside the positions for the raw-buffer commands.
        installed = igc_open_track(app, text, path);
    } else {
        TrackRead read;
        // A reader result of 0 or less installs nothing, and the status falls through to "No
        // positions found".
        if (row->reader(app, text, read) > 0) {
            installed = track_install_from_file(app, std::move(read.points), read.utc, read.pressure,
                                                read.signature_verified, path);
        }
    }
    report_read(app, installed);
    return installed;
}

}  // namespace zk
