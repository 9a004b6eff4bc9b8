/*
 * The Ascent worker entry points for reading track logs, listing flights and erasing, registered
 * for the Ascent protocol. Each worker builds its own AscentLink and calls identify first, so the
 * port is connected and erase has the sector count. Link failures are reported inside the link,
 * and the workers just return -1.
 */
#include <utility>

#include "core/jobs/dispatch.h"
#include "core/jobs/track_choice.h"
#include "devices/ascent/ascent_link.h"
#include "devices/ascent/register.h"

namespace zk::ascent {

int read_track_log_worker(DeviceJob& job) {
    AscentLink link(job);
    if (link.identify() != 0) return -1;
    job.detected_comp_id = -1;
    job.detected_civl_id = -1;
    if (link.read_track_list() != 0) return -1;
    // The user picks flights from the listed tracks before any download; declining ends the job
    // with -1.
    if (!choose_listed_flights(job, "Ascent")) return -1;
    std::vector<TrackPoint> points;
    if (link.download_tracks(points) != 0) return -1;
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::LeonardoAscent;
    // Only GPS altitude is decoded from the log.
    job.result_has_pressure_altitude = 0;
    return 0;
}

int flight_list_worker(DeviceJob& job) {
    AscentLink link(job);
    if (link.identify() != 0) return -1;
    if (link.read_track_list() != 0) return -1;
    present_flight_list(job, "Ascent");
    return 0;
}

int erase_worker(DeviceJob& job) {
    AscentLink link(job);
    if (link.identify() != 0) return -1;
    return link.erase();
}

void register_ascent_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolAscent, &read_track_log_worker);
    table.set(kAccessReadFlightList, kProtocolAscent, &flight_list_worker);
    table.set(kAccessEraseTrackMemory, kProtocolAscent, &erase_worker);
}

}  // namespace zk::ascent
