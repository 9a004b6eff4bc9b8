/*
 * Saves the raw IGC bytes held by the track log to a file the user picks. The stored flight number
 * and naming mask fill a dialog. Its fields are checked while being edited, through the accept
 * callback, and again after the dialog closes. The log's start date then gives a long or short
 * proposed name, and the shared target chooser and writer do the rest. Settings and the saved flag
 * change only after the write succeeds, so a cancel or a failure leaves them untouched.
 */
#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/igc/igc_commands.h"
#include "formats/igc/igc_names.h"
#include "formats/igc/igc_save_target.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Save IGC log";
constexpr const char* kCheckCaption = "IGC file parameter check";
// The remembered flight number is cut to this many characters before it reaches the dialog.
constexpr std::size_t kFlightFieldMax = 7;

bool fields_acceptable(App& app, const IgcRawSaveFields& f) {
    const auto refuse = [&](const char* text) {
        error_box(app, text, kCheckCaption);
        return false;
    };
    if (f.flight_number.empty()) return refuse("Missing flight number");
    const int flight = igc_flight_number(f.flight_number);
    if (flight < 0) return refuse("Bad flight number input");
    // Zero and numbers above 35 parse as numbers, so they get this separate message rather than
    // "Bad flight number input".
    if (flight < 1 || flight > 35) return refuse("Flight number out of range");
    return true;
}

}  // namespace

int save_raw_igc(App& app) {
    // The raw buffer belongs to the track log, which a running download may replace.
    if (command_guard(app, kCaption) != 0) return -1;
    const RawIgcBuffer& raw = app.track.raw_igc;
    if (raw.empty()) {
        error_box(app, "No raw IGC log stored", kCaption);
        return -1;
    }

    IgcRawSaveFields fields;
    fields.flight_number = app.settings.text("IgcFlightNo").substr(0, kFlightFieldMax);
    const int32_t mask = app.settings.number("IgcSaveMask");
    fields.long_name = (mask & 2) != 0;
    // Long wins when both bits are set: a mask of 6 gives a long name only.
    fields.short_name = !fields.long_name && (mask & 4) != 0;
    const auto accept = [&app](const IgcRawSaveFields& typed) { return fields_acceptable(app, typed); };
    // Checking again after the dialog means the naming code below only ever sees a flight number
    // from 1 to 35.
    if (!app.ui->igc_raw_save_dialog(fields, accept) || !fields_acceptable(app, fields)) return -1;

    const SystemTime date = date_from_timestamp(raw.start_time);
    const int flight = igc_flight_number(fields.flight_number);
    std::string proposal;
    // With neither flag set the proposal stays empty, and the chooser then also offers "All
    // Files".
    if (fields.long_name) {
        proposal = igc_long_name(date, raw.manufacturer, raw.logger_id, flight);
    } else if (fields.short_name) {
        proposal = igc_short_name(date, raw.logger_id, flight);
    }
    const std::optional<IgcSaveTarget> target = igc_choose_save_target(app, proposal);
    if (!target) return -1;
    if (igc_write_target(app, *target, raw.bytes) != 0) return -1;

    app.settings.set_text("IgcFlightNo", fields.flight_number);
    // Bit 1 of the old mask is kept as it was; e.g. an old mask of 5 with the long name now chosen
    // is stored as 1|2 = 3.
    app.settings.set_number("IgcSaveMask", (mask & 1) | (fields.long_name ? 2 : 0) | (fields.short_name ? 4 : 0));
    app.settings.set_text("IgcDir", igc_folder_of(target->path));
    app.ui->set_detail(target->path);
    // Set only on this fully successful path.
    app.track.saved = 1;
    return 0;
}

}  // namespace zk
