/*
 * Saves the loaded track, or the selected rows of its list, for a competition. The positions pass
 * through the time window cut, the gap split, the vario filter and, when it is on, the speed
 * analysis. They are then analysed into flight statistics and written as a KML logbook file, with
 * an IGC file written first when wanted. Both files share one base path built from the pilot name,
 * the current time and the two IDs. Every failure ends in a message box and -1. A batch run only
 * creates new files and relays a notice instead of replacing one.
 */
#include "competition/competition_save.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "analysis/filters/filter_settings.h"
#include "analysis/filters/gap_split.h"
#include "analysis/filters/speed_analysis.h"
#include "analysis/filters/vario_filter.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/geodesy/time_base.h"
#include "core/relay/relay.h"
#include "formats/common/atomic_file.h"
#include "formats/common/text_buffer.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_key.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_folder.h"
#include "formats/kml/kml_hash.h"

namespace zk {

namespace {

constexpr std::string_view kCaption = kCompetitionSaveCaption;
constexpr std::size_t kMinimumPositions = 10;
constexpr std::size_t kMaxBasePath = 255;
constexpr std::string_view kDescription = "Tracklog from Zentrak competition mode";

bool bad_timestamp(uint32_t time) { return time == 0 || time == 2147483647U || time == 4294967295U; }

bool in_batch(const App& app) { return app.batch.has_value(); }

// Writes one output file. A batch run never replaces an existing file: it
// relays "already processed" instead. Returns 0, or -1 after the message.
int write_output(App& app, const std::string& path, std::string_view bytes) {
    const bool batch = in_batch(app);
    const FileResult result = write_file_atomically(path, bytes, batch ? ReplaceMode::CreateNew : ReplaceMode::Replace);
    if (result.ok()) {
        relay_text(app, "File \"" + path + "\" written");
        return 0;
    }
    // With CreateNew, an existing file fails at the create stage with EEXIST. Only in a batch run
    // is that failure taken as already processed.
    if (batch && result.stage == FileStage::Create && result.error == EEXIST) {
        relay_text(app, "File \"" + path + "\" already processed");
        return 1;
    }
    // Any other failure names its stage: create errors read as opening errors, and later ones as
    // write errors.
    system_error_box(app, result.stage == FileStage::Create ? "Error opening file" : "File write error", result.error);
    return -1;
}

std::vector<TrackPoint> selected_rows(const App& app) {
    std::vector<TrackPoint> out;
    // Row numbers outside the track are skipped, so a stale selection gives fewer points rather
    // than an out-of-range read. The points keep the order of app.selected_rows.
    for (const int row : app.selected_rows) {
        if (row >= 0 && row < app.track.count()) out.push_back(app.track.points[static_cast<std::size_t>(row)]);
    }
    return out;
}

// A nonzero AddIgcToCompOut forces the IGC file. Otherwise a batch run wants it only when
// comp_file_type is 1, and an interactive save only in special competition mode.
bool wants_igc(const App& app) {
    if (app.settings.number("AddIgcToCompOut") != 0) return true;
    if (in_batch(app)) return app.batch->comp_file_type == 1;
    return special_competition_mode_on(app.settings);
}

void show_saved(App& app, const std::string& path, bool signature) {
    app.ui->set_detail(path);
    app.ui->set_status(signature ? "File saved, signature OK" : "File saved, NO signature");
}

int write_igc(App& app, std::span<const TrackPoint> points, const std::string& base) {
    const TrackLog& track = app.track;
    // A negative competition ID is passed as an empty text.
    const std::string comp_text = track.comp_id >= 0 ? std::to_string(track.comp_id) : std::string();
    const std::optional<IgcKey> key = igc_key_from_settings(app.settings);
    IgcEncodeRequest request;
    request.points = points;
    request.trusted = track.trusted_download != 0;
    request.pilot = track.pilot_name;
    request.competition_id = comp_text;
    request.instrument_description = track.instrument_description;
    request.fr_serial = "000";
    request.download_time = track.download_time;
    request.sign = true;
    // With no key in the settings, the request carries a null key. The status later shown comes
    // from encoded.is_signed, not from request.sign.
    request.key = key ? &*key : nullptr;
    IgcEncoded encoded;
    // An encoder result of 0 or below is reported as a memory allocation error.
    if (igc_encode(request, encoded) <= 0) {
        error_box(app, "Memory allocation error", kCaption);
        return -1;
    }
    const std::string path = base + ".igc";
    const int written = write_output(app, path, encoded.text);
    if (written < 0) return -1;
    if (written == 0) show_saved(app, path, encoded.is_signed);
    return 0;
}

}  // namespace

std::string competition_title_suffix(const Settings& settings) {
    if (!competition_mode_on(settings)) return {};
    return special_competition_mode_on(settings) ? ", Comp. mode" : ", Competition mode";
}

TimeCut cut_to_competition_window(std::span<const TrackPoint> points, uint32_t start, uint32_t stop) {
    TimeCut cut;
    // The window is off only when both limits are set and start is not before stop. For example,
    // start 1000 and stop 500 give no window, so a point at 2000 stays.
    const bool window = !(start != 0 && stop != 0 && start >= stop);
    cut.points.reserve(points.size());
    for (const TrackPoint& p : points) {
        // The timestamp check runs first, so a bad point only ever sets bad_removed, never
        // window_removed.
        if (bad_timestamp(p.time)) {
            cut.bad_removed = true;
            continue;
        }
        // The limits are inclusive: a point exactly at start or at stop is kept. A zero limit
        // leaves that side open.
        if (window && ((start != 0 && p.time < start) || (stop != 0 && p.time > stop))) {
            cut.window_removed = true;
            continue;
        }
        cut.points.push_back(p);
    }
    return cut;
}

std::string competition_base_path(const std::string& folder, const std::string& pilot_name, int32_t civl_id,
                                  int32_t comp_id, const SystemTime& now) {
    std::string name = pilot_name.empty() ? std::string("[pilot name]") : pilot_name;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    std::string path = folder;
    // A separator is added only when the folder lacks one. An empty folder gives a path relative
    // to the working directory.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name + "." + stamp + ".";
    // For example, pilot "A/B" with CIVL ID 42 and no competition ID gives
    // "<folder>/A_B.<stamp>.42.[COMPID]".
    path += civl_id >= 0 ? std::to_string(civl_id) : std::string("[CIVLID]");
    path += ".";
    path += comp_id >= 0 ? std::to_string(comp_id) : std::string("[COMPID]");
    return path;
}

int save_competition_log(App& app, bool all_positions) {
    const Settings& settings = app.settings;
    std::vector<TrackPoint> chosen = all_positions ? app.track.points : selected_rows(app);
    const auto start = static_cast<uint32_t>(settings.number("CompTimeStart"));
    const auto stop = static_cast<uint32_t>(settings.number("CompTimeStop"));
    TimeCut cut = cut_to_competition_window(chosen, start, stop);
    std::vector<TrackPoint> points = std::move(cut.points);
    // Only the cut's copy is used from here on, so the uncut points are dropped early.
    chosen.clear();
    // Recorded before the split, so that an empty list afterwards can be told apart from a cut
    // that left nothing.
    const bool before_split = !points.empty();
    if (split_track_by_gaps(app, points) < 0) {
        error_box(app, "Memory allocation error", kCaption);
        return -1;
    }
    if (points.empty()) {
        if (before_split) return -1;  // the split dialog was cancelled
        // Each reason the cut recorded adds a line, so the message says whether bad timestamps,
        // the window, or both emptied the track.
        std::string text = "No positions found";
        if (cut.bad_removed) text += "\r\nSome removed due to bad timestamp";
        if (cut.window_removed) text += "\r\nSome removed due to time filtering";
        error_box(app, text, kCaption);
        return -1;
    }

    // The minimum of 10 is checked again after the vario filter, because that filter can remove
    // positions.
    if (points.size() < kMinimumPositions) {
        error_box(app, "Too few positions for statistics analysis", kCaption);
        return -1;
    }
    if (vario_filter(points, static_cast<uint32_t>(settings.number("VarioFilter"))) > 0) {
        info_box(app, "Position(s) have been removed due to vario filtering", kCaption);
        if (points.size() < kMinimumPositions) {
            error_box(app, "Too few positions for statistics analysis", kCaption);
            return -1;
        }
    }
    if (speed_analysis_on(app)) {
        const std::size_t before = points.size();
        // speed_analysis_filter returns how many positions to keep, and the vector is cut to that
        // length. Keeping 9 or fewer matches the kMinimumPositions limit of 10.
        points.resize(static_cast<std::size_t>(speed_analysis_filter(points)));
        if (points.size() <= 9) {
            error_box(app, "Too few positions left after track speed analysis", kCaption);
            return -1;
        }
        if (points.size() < before) info_box(app, "Position(s) have been removed during track speed analysis", kCaption);
    }

    const TrackLog& track = app.track;
    const std::string base =
        competition_base_path(settings.text("CompDir"), track.pilot_name, track.civl_id, track.comp_id, system_time_now());
    // Base paths of 255 characters or more are refused. The .igc or .kml suffix is added after
    // this check.
    if (base.size() >= kMaxBasePath) {
        error_box(app, "Too long filename", kCaption);
        return -1;
    }

    FlightStats stats;
    if (analyse_track_for_kml(app, points, stats) != 0) return -1;
    // Only for a trusted download do the statistics carry the download time, converted to the time
    // base.
    if (track.trusted_download != 0) stats.download_time = timestamp_from_date(track.download_time);

    // The IGC file is written before the KML file, so a failed IGC write ends the save with no KML
    // file.
    if (wants_igc(app) && write_igc(app, points, base) != 0) return -1;

    KmlFolderInput input = kml_input_from_stats(stats, kml_gap_setting(app));
    input.sign = track.trusted_download != 0;
    input.utc = track.utc_times != 0;
    input.pressure_altitude = track.has_pressure_altitude != 0;
    input.ids_present = true;
    input.comp_id = track.comp_id;
    input.civl_id = track.civl_id;
    std::optional<std::string_view> instrument;
    if (!track.instrument_description.empty()) instrument = track.instrument_description;

    TextBuffer buffer;
    // The chain stops at the first failing step: a buffer that failed on construction, the header,
    // the track folder or the trailer.
    if (buffer.failed() || buffer.append(kLogbookHeader) != 0 ||
        kml_track_folder(buffer, input, kDescription, instrument, kml_key_constant(settings)) != 0 ||
        buffer.append(kLogbookTrailer) != 0) {
        error_box(app, "Memory allocation error", kCaption);
        return -1;
    }
    const std::string path = base + ".kml";
    const int written = write_output(app, path, buffer.take());
    if (written < 0) return -1;
    // The KML status reports a signature when the download was trusted, which matches input.sign.
    if (written == 0) show_saved(app, path, track.trusted_download != 0);
    // Set even when a batch run found the KML file already there (written == 1).
    app.track.saved = 1;
    return 0;
}

}  // namespace zk
