/*
 * Helpers that the serial and USB sessions share: elapsed-time text, the choice to switch the
 * receiver off, connection rounds, storing identification results and the current timestamp.
 */
#include "devices/garmin/session_common.h"

#include <cstdio>

#include "core/app/app.h"
#include "core/geodesy/time_base.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/link_timing.h"
#include "core/model/system_time.h"

namespace zk::garmin {

// The value splits into whole seconds and the remainder: 12045 ms gives "12.045".
std::string seconds_text(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

bool power_off_wanted(const DeviceJob& job) {
    if (job.app == nullptr) return false;
    // A batch run decides alone, even when its power_off is 0; the menu option applies only
    // outside a batch.
    if (job.app->batch) return job.app->batch->power_off != 0;
    return job.app->run_options.garmin_power_off;
}

bool batch_power_off_wanted(const DeviceJob& job) {
    return job.app != nullptr && job.app->batch && job.app->batch->power_off != 0;
}

int connection_rounds(const DeviceJob& job) { return job.app != nullptr ? zk::connection_rounds(*job.app) : 30; }

void finish_identification(DeviceJob& job, const PilotIds& ids) {
    // Any negative ID is stored as -1, meaning not found.
    job.detected_comp_id = ids.comp_id < 0 ? -1 : ids.comp_id;
    job.detected_civl_id = ids.civl_id < 0 ? -1 : ids.civl_id;
    if (ids.any()) report_detail(job, pilot_ids_status_text(ids));
}

uint32_t now_timestamp() { return timestamp_from_date(system_time_now()); }

}  // namespace zk::garmin
