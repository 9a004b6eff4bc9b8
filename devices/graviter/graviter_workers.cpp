/*
 * Fills the Graviter cell of the dispatch table. Its worker identifies the instrument, then reads
 * and decodes the whole track memory into the job, clears the detected pilot ids and marks the
 * result as Graviter without pressure altitude, stopping with -1 at the first failed step.
 */
#include <utility>

#include "core/jobs/dispatch.h"
#include "devices/graviter/graviter_link.h"
#include "devices/graviter/register.h"

namespace zk::graviter {

int read_track_log_worker(DeviceJob& job) {
    GraviterLink link(job);
    if (link.read_identity() != 0) return -1;
    job.detected_comp_id = -1;
    job.detected_civl_id = -1;
    std::vector<TrackPoint> points;
    if (link.read_track_memory(points) != 0) return -1;
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Graviter;
    job.result_has_pressure_altitude = 0;
    return 0;
}

void register_graviter_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolGraviter, &read_track_log_worker);
}

}  // namespace zk::graviter
