/*
 * Opens the track log file that a batch command line names, choosing the reader by the extension
 * after the last dot. Only ".igc" is read: the whole file goes to igc_open_track, and the status
 * line reports how many positions were installed. Other known track extensions get a "not
 * available in this build" box, and any other extension gets an unsupported-extension box; each
 * refusal returns -1.
 */
#include "core/batch/log_file_open.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/batch/command_line.h"
#include "formats/igc/igc_commands.h"

namespace zk {

namespace {

// Track file extensions a batch run opens; the readers this build lacks say so.
constexpr std::array<std::string_view, 9> kTrackExtensions{".kml", ".plt", ".dat", ".tnc", ".mps",
                                                           ".log", ".igc", ".gpx", ".csv"};

int read_whole_file(App& app, const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // When the stream fails without setting errno, ENOENT is used so the box still shows a
        // system message.
        system_error_box(app, "Error opening file", errno != 0 ? errno : ENOENT);
        return -1;
    }
    std::ostringstream buffer;
    // The stream is read to its end in binary mode, so the whole file is held in memory.
    buffer << in.rdbuf();
    text = std::move(buffer).str();
    return 0;
}

int open_igc(App& app, const std::string& path) {
    std::string text;
    if (read_whole_file(app, path, text) != 0) {
        return -1;
    }
    // The file's text stays beside the positions for the raw-buffer commands.
    const int installed = igc_open_track(app, text, path);
    // A zero or negative count is not treated as an error: the status says no positions were found
    // and 0 is returned rather than -1.
    if (installed <= 0) {
        app.ui->set_status("No positions found");
        return 0;
    }
    char status[64];
    std::snprintf(status, sizeof status, "%d positions read (Signature ignored)", installed);
    app.ui->set_status(status);
    return installed;
}

}  // namespace

int open_batch_log_file(App& app, std::string_view file_name) {
    // rfind takes the last dot, so "a.b.igc" gives ".igc", while "dir.x/track" gives ".x/track"
    // and is unsupported. The comparison is case sensitive, so ".IGC" also falls to the
    // unsupported branch.
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) {
        error_box(app, "Missing track log file extension", kParseCaption);
        return -1;
    }
    const std::string_view extension = file_name.substr(dot);
    const std::string path(file_name);
    if (extension == ".igc") {
        return open_igc(app, path);
    }
    for (const std::string_view known : kTrackExtensions) {
        if (extension == known) {
            const std::string message = "Reading " + std::string(extension) + " files is not available in this build";
            error_box(app, message, kParseCaption);
            return -1;
        }
    }
    error_box(app, "Unsupported track log file extension", kParseCaption);
    return -1;
}

}  // namespace zk
