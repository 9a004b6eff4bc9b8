/*
 * Writes the selected positions as a new IGC file, signed when the encoder can sign it. The
 * command first checks that a track is shown and gathers the positions to save. The remembered
 * fields go through the same dialog-and-recheck pattern as the raw save, and a name is proposed
 * from the first position's date, the fixed "XZT" and the FR serial. After the target is chosen,
 * the encoder builds the text and the shared writer stores it. The fields and folder are
 * remembered only after a successful write. The result is the number of positions written, or 0
 * when nothing was written.
 */
#include <cerrno>
#include <string>

#include "analysis/filters/save_selection.h"
#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/igc/igc_commands.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_key.h"
#include "formats/igc/igc_names.h"
#include "formats/igc/igc_save_target.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Write IGC track log file";
constexpr const char* kCheckCaption = "Checking IGC parameters";

// ASCII ranges only, so the test does not depend on the locale.
bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

IgcFormatFields fields_from_settings(const Settings& s) {
    IgcFormatFields f;
    f.pilot = s.text("IgcPilotName");
    f.flight_number = s.text("IgcFlightNo");
    f.fr_serial = s.text("IgcContestId");
    f.glider_type = s.text("IgcGliderType");
    f.glider_id = s.text("IgcGliderId");
    f.site = s.text("IgcSite");
    f.competition_class = s.text("IgcClass");
    const int32_t mask = s.number("IgcSaveMask");
    f.long_name = (mask & 2) != 0;
    // Long wins over short when both bits are set, as in the raw save.
    f.short_name = !f.long_name && (mask & 4) != 0;
    // Only a stored value of exactly 1 turns ENL on.
    f.add_enl = s.number("IgcAddEnl") == 1;
    return f;
}

void remember(Settings& s, const IgcFormatFields& f, const std::string& folder) {
    s.set_text("IgcPilotName", f.pilot);
    s.set_text("IgcFlightNo", f.flight_number);
    s.set_text("IgcContestId", f.fr_serial);
    s.set_text("IgcGliderType", f.glider_type);
    s.set_text("IgcGliderId", f.glider_id);
    s.set_text("IgcSite", f.site);
    s.set_text("IgcClass", f.competition_class);
    // Unlike the raw save, which keeps the old bit 1, this always stores bit 1 set.
    s.set_number("IgcSaveMask", 1 | (f.long_name ? 2 : 0) | (f.short_name ? 4 : 0));
    s.set_number("IgcAddEnl", f.add_enl ? 1 : 0);
    // A target given as a bare name yields an empty folder, and the old IgcDir is kept.
    if (!folder.empty()) s.set_text("IgcDir", folder);
}

// The checks of "&Save", in order; reports the first failure.
bool fields_acceptable(App& app, const IgcFormatFields& f) {
    const auto refuse = [&](const char* text) {
        error_box(app, text, kCheckCaption);
        return false;
    };
    // The order matters only for which message is shown: a missing pilot is reported even when the
    // flight number is also bad.
    if (f.pilot.empty()) return refuse("Missing pilot name");
    if (f.flight_number.empty()) return refuse("Missing flight number");
    const int flight = igc_flight_number(f.flight_number);
    if (flight < 0) return refuse("Bad flight number input");
    // Zero and numbers above 35 parse as numbers, so they are reported as out of range, not as bad
    // input.
    if (flight < 1 || flight > 35) return refuse("Flight number out of range");
    if (f.fr_serial.empty()) return refuse("Missing FR serial number");
    // Says what is needed: the default "1" and a four-character text fail alike.
    if (f.fr_serial.size() != 3) return refuse("FR serial number needs exactly 3 characters (letters or digits)");
    for (const char c : f.fr_serial) {
        if (!is_alnum(c)) return refuse("FR serial number not alpha-numeric");
    }
    return true;
}

}  // namespace

int write_igc_track(App& app) {
    // A refused guard and an empty track both return 0 without a message from this function.
    if (command_guard(app, kCaption, kViewTrackLog) != 0 || app.track.empty()) return 0;

    std::vector<TrackPoint> points;
    if (!positions_to_save(app, kCaption, points)) return 0;

    IgcFormatFields fields = fields_from_settings(app.settings);
    const auto accept = [&app](const IgcFormatFields& typed) { return fields_acceptable(app, typed); };
    // Rechecked after the dialog so that naming and encoding only see accepted fields.
    if (!app.ui->igc_format_dialog(fields, accept) || !fields_acceptable(app, fields)) return 0;

    const SystemTime date = date_from_timestamp(points.front().time);
    const int flight = igc_flight_number(fields.flight_number);
    std::string proposal;
    if (fields.long_name) {
        // The long name uses the fixed "XZT" where the raw save uses the logger's own
        // manufacturer.
        proposal = igc_long_name(date, "XZT", fields.fr_serial, flight);
    } else if (fields.short_name) {
        proposal = igc_short_name(date, fields.fr_serial, flight);
    }
    const std::optional<IgcSaveTarget> target = igc_choose_save_target(app, proposal);
    if (!target) return 0;

    const std::optional<IgcKey> key = igc_key_from_settings(app.settings);
    IgcEncodeRequest request;
    request.points = points;
    request.trusted = app.track.trusted_download == 1;
    request.pilot = fields.pilot;
    request.glider_type = fields.glider_type;
    request.glider_id = fields.glider_id;
    request.competition_class = fields.competition_class;
    request.site = fields.site;
    request.instrument_description = app.track.instrument_description;
    request.fr_serial = fields.fr_serial;
    request.download_time = app.track.download_time;
    request.sign = true;
    request.add_enl = fields.add_enl;
    // The pointer refers to the local optional key, which outlives igc_encode. A null pointer
    // means no key was configured.
    request.key = key ? &*key : nullptr;
    IgcEncoded encoded;
    // Any result of zero or below is reported as a memory failure.
    if (igc_encode(request, encoded) <= 0) {
        error_box(app, "Memory allocation error", "Encoding .igc file");
        return 0;
    }
    if (igc_write_target(app, *target, encoded.text) != 0) return 0;

    // The file is already written at this point; the message only says that it carries no G
    // record.
    if (!encoded.is_signed) {
        info_box(app, "Track log source is not valid for G-record", "Security record NOT included");
    }
    // Reached only after a successful write, so a cancelled or failed save leaves the settings as
    // they were.
    remember(app.settings, fields, igc_folder_of(target->path));
    app.ui->set_status(std::to_string(points.size()) + " positions written");
    app.ui->set_detail(target->path);
    app.track.saved = 1;
    return static_cast<int>(points.size());
}

}  // namespace zk
