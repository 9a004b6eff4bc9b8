/*
 * Menu commands for reading and saving track logs. open_track_file runs the typed file dialog and
 * stores the chosen type and folder in settings. It then reads the whole file, lets
 * track_file_kind pick a reader and installs the points it returns. save_track_file either writes
 * the downloaded raw TopNav dump unchanged for ".tnc" or writes the selected positions in one of
 * four text formats, asking before it replaces a file. set_csv_parameters edits the CSV column
 * settings and validates the window-length fields.
 */
#include "formats/tracks/track_commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "analysis/filters/save_selection.h"
#include "core/app/file_errors.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/track_install.h"
#include "formats/common/atomic_file.h"
#include "formats/igc/igc_commands.h"
#include "formats/tracks/file_choice.h"
#include "formats/tracks/topnav_log.h"
#include "formats/tracks/track_readers.h"
#include "formats/tracks/track_writers.h"
#if __has_include("formats/kml/kml_read.h")
#include "formats/kml/kml_read.h"
// Defined only when the KML reader header is present; without it, ".kml" falls through and
// read_track_by_extension returns -1.
#define ZK_TRACKS_READ_KML 1
#endif

namespace zk {

namespace {

constexpr std::string_view kSaveCaption = "Save track log";
constexpr std::string_view kReadCaption = "Read track log";

// The open dialog's types, in its order.
const std::vector<FileType>& read_types() {
    // The order matters, because dialog types are 1-based indexes into this list and LogImportExt
    // stores such an index.
    static const std::vector<FileType> types{{"Logvane", ".kml"}, {"Ozi", ".plt"},     {"Logvane (old)", ".dat"},
                                             {"TopNavigator", ".tnc"}, {"MapSource", ".mps"}, {"Magellan", ".log"},
                                             {"IGC", ".igc"},   {"GPX", ".gpx"},       {"CSV", ".csv"}};
    return types;
}

// The save dialog's types, in its order.
const std::vector<FileType>& write_types() {
    // The dialog's 1-based type indexes this list at save time and is stored as LogExportExt.
    static const std::vector<FileType> types{
        {"Ozi", ".plt"}, {"MapSource", ".mps"}, {"TopNavigator", ".tnc"}, {"GPX", ".gpx"}, {"CSV", ".csv"}};
    return types;
}

// Reads the chosen file whole; false after a box.
bool read_track_text(App& app, const std::string& path, std::string& text) {
    int error = 0;
    try {
        // Allocation failure while buffering the file is reported as ENOMEM rather than passed on.
        error = read_whole_file(path, text);
    } catch (const std::bad_alloc&) {
        system_error_box(app, "File buffer memory allocation", ENOMEM);
        return false;
    }
    if (error != 0) {
        // Errors from opening or finding the file get "Error opening file"; every other error is
        // treated as a read error.
        system_error_box(app, error == ENOENT || error == EACCES || error == EISDIR || error == kErrorNotRegularFile ? "Error opening file" : "Track log file read error",
                         error);
        return false;
    }
    if (text.empty()) {
        error_box(app, "File is empty", kReadCaption);
        return false;
    }
    return true;
}

void report_written(App& app, const std::string& path, int count) {
    char status[48];
    std::snprintf(status, sizeof status, "%d positions written", count);
    app.ui->set_status(status);
    app.ui->set_detail(path);
    app.track.saved = 1;
}

void report_failed(App& app) {
    app.ui->set_status("");
    app.ui->set_detail("");
}

}  // namespace

int read_track_by_extension(App& app, std::string_view extension, std::string_view text, TrackRead& out) {
    out = TrackRead{};
    // Any extension without a branch here, including ".kml" in builds without the KML reader,
    // returns -1 without a box.
    if (extension == ".plt") return read_plt_track(app, text, out);
    if (extension == ".dat") return read_dat_track(app, text, out);
    if (extension == ".mps") return read_mps_track(app, text, out);
    if (extension == ".log") return read_magellan_track(app, text, out);
    if (extension == ".gpx") return read_gpx_track(app, text, out);
    if (extension == ".csv") return read_csv_track(app, text, out);
    if (extension == ".tnc") return read_tnc_track(app, text, out);
#ifdef ZK_TRACKS_READ_KML
    if (extension == ".kml") {
        KmlTrackRead kml;
        const int n = read_kml_track(app, text, false, kml);
        out.points = std::move(kml.points);
        out.signature_verified = kml.signature != 0;
        out.utc = kml.utc;
        out.pressure = kml.pressure_altitude;
        return n;
    }
#endif
    if (extension == ".igc") {
        RawIgcBuffer raw;
        // Here pressure is set whenever any position was read; open_track_file reads IGC itself
        // and decides pressure from the data instead.
        const int n = igc_read_track(app, text, out.points, raw);
        out.pressure = n > 0;
        return n;
    }
    return -1;
}

// The reader's extension for a track file: its own extension when a reader
// knows it, else what its first bytes say, else the type chosen in the
// dialog; "" when nothing fits.
std::string_view track_file_kind(const std::string& path, std::string_view text, int chosen_type) {
    // The extension is lower-cased before matching, so "FLIGHT.IGC" gives ".igc". The returned
    // view refers to the static type table or to literals, so it stays valid after path and text
    // are gone.
    const std::string name = name_part(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = name.substr(dot);
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const FileType& t : read_types()) {
            if (t.extension == extension) return t.extension;
        }
    }
    // Leading whitespace and the other listed bytes are skipped in any mix. Only the next 400
    // characters are examined, except by the IGC test.
    const std::size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const std::string_view head = text.substr(start == std::string_view::npos ? text.size() : start, 400);
    if (head.starts_with("OziExplorer")) return ".plt";
    if (head.starts_with("MsRcd")) return ".mps";
    // The "\nB" is searched for in the whole text, not only in the 400-character head.
    if (head.starts_with("A") && text.find("\nB") != std::string_view::npos) return ".igc";
    if (head.starts_with("<")) {
        if (head.find("<gpx") != std::string_view::npos) return ".gpx";
        if (head.find("<kml") != std::string_view::npos) return ".kml";
    }
    // Used only when neither the name nor the content decides; 0 or an out-of-range type gives "".
    if (chosen_type >= 1 && chosen_type <= static_cast<int>(read_types().size())) {
        return read_types()[static_cast<std::size_t>(chosen_type - 1)].extension;
    }
    return {};
}

int open_track_file(App& app) {
    if (command_guard(app, "Read track log file") != 0) return 0;
    FileChoiceRequest request;
    request.title = "Read track log";
    request.types = read_types();
    request.remembered = app.settings.number("LogImportExt");
    request.all_types_name = "All track files";
    request.folder = app.settings.text("TrackLogDir");
    const std::optional<FileChoice> choice = choose_typed_file(app, request);
    if (!choice) return 0;
    // Type 0 means no specific type was chosen, so the remembered type is kept.
    if (choice->type > 0) app.settings.set_number("LogImportExt", choice->type);
    const std::string folder = folder_part(choice->path);
    if (!folder.empty()) app.settings.set_text("TrackLogDir", folder);

    std::string text;
    if (!read_track_text(app, choice->path, text)) return 0;
    // The file decides the reader, whatever filter was shown.
    const std::string_view extension = track_file_kind(choice->path, text, choice->type);
    if (extension.empty()) {
        error_box(app, "Unsupported track log file extension", kReadCaption);
        return 0;
    }
    int read = 0;
    TrackRead result;
    RawIgcBuffer raw;
    // IGC is read here rather than through read_track_by_extension so that the raw buffer can be
    // handed to track_install_from_file.
    if (extension == ".igc") {
        read = igc_read_track(app, text, result.points, raw);
        // A recorder without a barometer writes 0 for every pressure altitude.
        result.pressure = std::any_of(result.points.begin(), result.points.end(),
                                      [](const TrackPoint& p) { return p.pressure_altitude != 0; });
    } else {
        read = read_track_by_extension(app, extension, text, result);
        if (read < 0) {
            error_box(app, "Reading " + std::string(extension) + " files is not available in this build", kReadCaption);
            return 0;
        }
    }
    // Reached for 0 as well, which covers a reader that already showed its own box.
    if (read <= 0) {
        app.ui->set_status("No positions found");
        return 0;
    }
    return track_install_from_file(app, std::move(result.points), result.utc, result.pressure,
                                   result.signature_verified, choice->path, std::move(raw));
}

int save_track_file(App& app) {
    FileChoiceRequest request;
    request.title = "Save track log";
    request.types = write_types();
    request.remembered = app.settings.number("LogExportExt");
    request.folder = app.settings.text("TrackLogDir");
    request.save = true;
    const std::optional<FileChoice> choice = choose_typed_file(app, request);
    if (!choice) return 0;
    app.settings.set_number("LogExportExt", choice->type);
    const std::string folder = folder_part(choice->path);
    if (!folder.empty()) app.settings.set_text("TrackLogDir", folder);
    // The dialog's 1-based type picks the entry from write_types.
    const std::string_view extension = write_types()[static_cast<std::size_t>(choice->type - 1)].extension;

    // replace is set to whether the file exists, and the user is only asked in that case. The
    // writer receives replace, so it may overwrite only after a confirmed prompt.
    const auto may_replace = [&](bool& replace) {
        replace = path_exists(choice->path);
        return !replace || confirm_box(app, "File already exists, overwrite ?", "File creation") == kBoxOk;
    };
    bool replace = false;
    // The dump is written byte for byte. The count reported is the track currently loaded, not
    // anything parsed from the dump, and this path skips command_guard.
    if (extension == ".tnc") {
        if (app.track.raw_dump.empty()) {
            error_box(app, "No TopNav log downloaded", kSaveCaption);
            return 0;
        }
        if (!may_replace(replace)) return 0;
        if (write_file_bytes(app, choice->path, app.track.raw_dump, replace) != 0) {
            report_failed(app);
            return 0;
        }
        report_written(app, choice->path, app.track.count());
        return app.track.count();
    }

    // An empty track returns 0 with no message.
    if (command_guard(app, kSaveCaption, kViewTrackLog) != 0 || app.track.empty()) return 0;
    std::vector<TrackPoint> points;
    if (!positions_to_save(app, kSaveCaption, points)) return 0;
    if (!may_replace(replace)) return 0;
    int result = -1;
    // Each of the four write_types other than ".tnc" has a branch, and every writer returns 0 on
    // success.
    if (extension == ".plt") {
        result = write_plt_track(app, choice->path, replace, points);
    } else if (extension == ".mps") {
        result = write_mps_file(app, choice->path, replace, points, {});
    } else if (extension == ".gpx") {
        result = write_gpx_track(app, choice->path, replace, points);
    } else if (extension == ".csv") {
        result = write_csv_track(app, choice->path, replace, points);
    }
    if (result != 0) {
        report_failed(app);
        return 0;
    }
    report_written(app, choice->path, static_cast<int>(points.size()));
    return static_cast<int>(points.size());
}

bool set_csv_parameters(App& app) {
    Settings& s = app.settings;
    CsvParameterFields fields;
    fields.absolute_time = s.number("CsvAbsTime") != 0;
    fields.elapsed_time = s.number("CsvRelTime") != 0;
    fields.distance_from_start = s.number("CsvRelDist") != 0;
    fields.accumulated_distance = s.number("CsvAccDist") != 0;
    // Zero or negative stored values show as a blank field.
    const auto shown = [](int32_t v) { return v > 0 ? std::to_string(v) : std::string(); };
    fields.bearing_seconds = shown(s.number("CsvBearing"));
    fields.speed_seconds = shown(s.number("CsvSpeed"));
    fields.vario_seconds = shown(s.number("CsvVario"));
    fields.bearing_400 = s.number("Csv400deg") != 0;
    // A whole number or blank; -1 when bad.
    const auto seconds = [](const std::string& text) -> int64_t {
        int64_t v = 0;
        bool digits = false;
        for (const char c : text) {
            if (c == ' ') continue;
            // Spaces are ignored anywhere in the field. The limit is checked before each multiply,
            // so the largest accepted value is 100000000 * 10 + 9 = 1000000009, which still fits
            // int32_t for set_number. A blank field gives 0.
            if (c < '0' || c > '9' || v > 100000000) return -1;
            v = v * 10 + (c - '0');
            digits = true;
        }
        return digits ? v : 0;
    };
    // Names only the first bad field, in the order bearing, speed, vario.
    const auto accept = [&](const CsvParameterFields& f) {
        const char* bad = seconds(f.bearing_seconds) < 0   ? "Bad bearing input"
                          : seconds(f.speed_seconds) < 0 ? "Bad speed input"
                          : seconds(f.vario_seconds) < 0 ? "Bad vario input"
                                                         : nullptr;
        if (bad != nullptr) error_box(app, bad, "Check csv parameters");
        return bad == nullptr;
    };
    // accept serves as the dialog's check and runs once more on the returned fields, so nothing is
    // stored unless all three fields parse.
    if (!app.ui->csv_parameters_dialog(fields, accept) || !accept(fields)) return false;
    s.set_number("CsvAbsTime", fields.absolute_time ? 1 : 0);
    s.set_number("CsvRelTime", fields.elapsed_time ? 1 : 0);
    s.set_number("CsvRelDist", fields.distance_from_start ? 1 : 0);
    s.set_number("CsvAccDist", fields.accumulated_distance ? 1 : 0);
    s.set_number("CsvBearing", static_cast<int32_t>(seconds(fields.bearing_seconds)));
    s.set_number("CsvSpeed", static_cast<int32_t>(seconds(fields.speed_seconds)));
    s.set_number("CsvVario", static_cast<int32_t>(seconds(fields.vario_seconds)));
    s.set_number("Csv400deg", fields.bearing_400 ? 1 : 0);
    return true;
}

}  // namespace zk
