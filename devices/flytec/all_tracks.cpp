// Read all tracks: every chosen flight in one run, written as one KML document
// with a folder per flight.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/geodesy/units.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/jobs/dispatch.h"
#include "devices/flytec/flytec_link.h"
#include "devices/flytec/register.h"
#include "devices/flytec/track_selection.h"

namespace zk::flytec {

namespace {

constexpr std::string_view kCaption = "Read GPS track logs";
constexpr std::string_view kSaveCaption = "Save track for Logvane";

// The folder of one flight: its name and the path of its positions.
void append_track_folder(std::string& document, int flight_number, const std::vector<TrackPoint>& points) {
    char head[96];
    std::snprintf(head, sizeof head, "<Folder>\r\n<name>Track %d</name>\r\n<Placemark>\r\n<LineString>\r\n",
                  flight_number + 1);
    document += head;
    document += "<altitudeMode>absolute</altitudeMode>\r\n<coordinates>\r\n";
    for (const TrackPoint& p : points) {
        char line[80];
        std::snprintf(line, sizeof line, "%.6f,%.6f,%d\r\n", semicircles_to_radians(p.longitude) / kDegreesToRadians,
                      semicircles_to_radians(p.latitude) / kDegreesToRadians, decimetres_to_metres(p.gps_altitude));
        document += line;
    }
    document += "</coordinates>\r\n</LineString>\r\n</Placemark>\r\n</Folder>\r\n";
}

int save_document(DeviceJob& job, const std::string& document) {
    App& app = *job.app;
    FileRequest request;
    request.title = std::string(kSaveCaption);
    request.type_name = "Logvane files";
    request.extension = ".kml";
    const auto chosen = app.ui->choose_save_file(request);
    if (!chosen) return -1;
    std::string path = *chosen;
    if (std::filesystem::path(path).extension().empty()) {
        if (path.size() > 256) {
            error_box(app, "Too long file name", "Error opening file");
            return -1;
        }
        path += ".kml";
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec) &&
        confirm_box(app, "File already exists. Overwrite ?", kSaveCaption) != kBoxOk) {
        return -1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error_box(app, "Error opening file", kSaveCaption);
        return -1;
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document>\r\n<open>1</open>\r\n" << document
        << "</Document>\r\n";
    out.close();
    if (!out) {
        system_error_box(app, "File write error", errno);
        return -1;
    }
    info_box(app, "File written", "Save Logvane track");
    return 0;
}

}  // namespace

int read_all_tracks_worker(DeviceJob& job) {
    std::string document;
    document.reserve(10000);
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;
    if (link.read_track_list() != 0) return -1;
    if (!select_with_dialog(job, model_name(link.product().product_name))) return -1;

    for (int number = 0; number < kTrackListSize; ++number) {
        if (!job.selected(number)) continue;
        std::vector<TrackPoint> points;
        if (link.read_flight_positions(number, 3000, kCaption, points) != 0) return -1;
        if (points.size() > 9) {
            report_status(job, "Analysing track log %", {number + 1});
            append_track_folder(document, number, points);
        }
    }
    report_status(job, "Downloading completed");
    return save_document(job, document);
}

}  // namespace zk::flytec
