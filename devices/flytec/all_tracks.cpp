// Read all tracks: every chosen flight in one run, written as one logbook KML
// document with a folder per flight.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/stats/flight_stats.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/geodesy/time_base.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/track_choice.h"
#include "core/model/system_time.h"
#include "devices/flytec/flytec_link.h"
#include "devices/flytec/register.h"
#include "formats/common/text_buffer.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_folder.h"
#include "formats/kml/kml_hash.h"

namespace zk::flytec {

namespace {

constexpr std::string_view kCaption = "Read GPS track logs";
constexpr std::string_view kSaveCaption = "Save track for Logvane";
constexpr std::string_view kFolderCaption = "Making GoogleEarth track folder";
// Length limit checked only when ".kml" must be appended; a chosen name that already has an
// extension is not checked against it.
constexpr std::size_t kMaxPath = 256;

// Analyses one flight as the logbook writer does and appends its folder.
int append_flight_folder(DeviceJob& job, TextBuffer& document, const std::vector<TrackPoint>& points,
                         bool signed_flight, std::string_view instrument) {
    App& app = *job.app;
    FlightStats stats;
    // A failed analysis returns -1 here without a further message from this function.
    if (analyse_track_for_kml(app, points, stats, "Memory allocation error", "Analysing track") != 0) return -1;
    KmlFolderInput input = kml_input_from_stats(stats, kml_gap_setting(app));
    // signed_flight is true when the flight had at least one G record (see the caller).
    input.sign = signed_flight;
    input.utc = true;
    input.pressure_altitude = true;
    // The download time is the current system time, converted to a timestamp.
    input.download_time = timestamp_from_date(system_time_now());
    // The folder is appended to the shared document. Only the two return codes below count as
    // failure; any other value is taken as success.
    const int built = kml_track_folder(document, input, "", instrument, kml_key_constant(app.settings));
    if (built == kFolderNoMemory) {
        report_error(job, "Memory allocation error", kFolderCaption);
        return -1;
    }
    if (built == kFolderBadDescription) {
        report_error(job, "Wide character conversion error", kFolderCaption);
        return -1;
    }
    return 0;
}

int save_document(DeviceJob& job, std::string_view document) {
    App& app = *job.app;
    FileRequest request;
    request.title = std::string(kSaveCaption);
    request.type_name = "Logvane files";
    request.extension = ".kml";
    const std::optional<std::string> chosen = app.ui->choose_save_file(request);
    // A cancelled dialog or an empty name ends the save quietly with -1.
    if (!chosen || chosen->empty()) return -1;
    std::string path = *chosen;
    // For example, "flights" becomes "flights.kml", while "flights.txt" is kept as chosen.
    if (std::filesystem::path(path).extension().empty()) {
        if (path.size() > kMaxPath) {
            report_error(job, "Too long file name", "Error opening file");
            return -1;
        }
        path += ".kml";
    }
    std::error_code ec;
    // The error_code overload returns false when the check itself fails, so the file is then
    // written without asking.
    if (std::filesystem::exists(path, ec) &&
        confirm_box(app, "File already exists. Overwrite ?", kSaveCaption) != kBoxOk) {
        return -1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        system_error_box(app, "Error opening file", errno);
        return -1;
    }
    // The file is the logbook header, then every appended flight folder, then the trailer.
    out << kLogbookHeader << document << kLogbookTrailer;
    out.close();
    // The stream is checked after close() so a failure while flushing the buffered data is
    // reported too.
    if (!out) {
        system_error_box(app, "File write error", errno);
        return -1;
    }
    info_box(app, "File written", "Save Logvane track");
    return 0;
}

}  // namespace

int read_all_tracks_worker(DeviceJob& job) {
    TextBuffer document;
    if (document.failed()) {
        report_error(job, "Memory allocation error", kCaption);
        return -1;
    }
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;
    if (link.read_track_list() != 0) return -1;
    // Marks the flights to download; a cancelled dialog ends the job with -1.
    if (!select_listed_with_dialog(job, model_name(link.product().product_name))) return -1;
    const std::string instrument = job.result_identity.instrument_description;

    for (int number = 0; number < kTrackListSize; ++number) {
        if (!job.selected(number)) continue;
        std::vector<TrackPoint> points;
        int g_records = 0;
        // A flight ends when the line stays silent for 3000 ms.
        if (link.read_flight_positions(number, 3000, kCaption, points, g_records) != 0) return -1;
        // Flights of 9 points or fewer are skipped without a message and get no folder.
        if (points.size() > 9) {
            report_status(job, "Analysing track log %", {number + 1});
            if (append_flight_folder(job, document, points, g_records > 0, instrument) != 0) return -1;
        }
    }
    report_status(job, "Downloading completed");
    // The document is offered for saving even when no flight added a folder; it then holds only
    // the header and trailer.
    return save_document(job, document.view());
}

}  // namespace zk::flytec
