/*
 * Stores an IGC-text download's positions and track facts in the job and, for a local job only,
 * keeps the instrument's raw text in the application's track.
 */
#include "core/jobs/igc_text_download.h"

#include <utility>

#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk {

int finish_igc_text_download(DeviceJob& job, std::vector<TrackPoint>&& points, RawIgcBuffer&& raw, int result,
                             SourceKind kind) {
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = kind;
    job.result_has_pressure_altitude = 1;
    job.result_utc_times = 1;  // IGC fixes are UTC
    // Only result 1 marks the download trusted.
    job.result_trusted_download = result == 1 ? 1 : 0;
    if (job.remote == nullptr) {
        App& app = *job.app;
        app.track.raw_igc = std::move(raw);
        if (result == 0) info_box(app, "No G-records found", "Read GPS track log");
    }
    return result;
}

}  // namespace zk
