/*
 * Carries command-line values into the competition settings before a COMP_LOG download, and into
 * the track and the save afterwards. prepare_competition_batch writes only the values the command
 * line actually set, so a zero or empty value leaves the stored setting as it was.
 */
#include "app/competition/competition_batch.h"

#include "competition/competition_save.h"
#include "competition/pilot_choice.h"
#include "core/app/app.h"

namespace zk {

void prepare_competition_batch(App& app) {
    const BatchRecord& record = *app.batch;
    Settings& settings = app.settings;
    if (!app.pilots.empty()) {
        settings.set_number("CompMode", 1);
        settings.set_number("CompSpecial", record.comp_special != 0 ? 1 : 0);
    }
    if (record.filter_start != 0) settings.set_number("CompTimeStart", static_cast<int32_t>(record.filter_start));
    if (record.filter_stop != 0) settings.set_number("CompTimeStop", static_cast<int32_t>(record.filter_stop));
    if (!record.comp_dir.empty()) settings.set_text("CompDir", record.comp_dir);
}

int finish_competition_batch(App& app) {
    const BatchRecord& record = *app.batch;
    // LogFilter is written on every run: 0 when NOCHECK was given, 1 otherwise.
    app.settings.set_number("LogFilter", record.no_check != 0 ? 0 : 1);
    if (app.pilots.empty()) {
        app.track.pilot_name = record.pilot;
        app.track.comp_id = record.comp_id;
        app.track.civl_id = record.civl_id;
    } else if (choose_competition_pilot(app) != 0) {
        return -1;
    }
    return save_competition_log(app, true);
}

}  // namespace zk
