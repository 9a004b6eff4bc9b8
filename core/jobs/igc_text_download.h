// The end of a download from an instrument that sends its flights as IGC text
// (Flytec, IQ Basic, DSX): the positions go to the job, the instrument's own
// text to the raw IGC buffer for "Save IGC log from GPS".
#pragma once

#include <vector>

#include "core/jobs/device_job.h"
#include "core/model/track_log.h"
#include "core/model/track_point.h"

namespace zk {

// result: 1 when the text carried G records, 0 when not (a local user is told
// "No G-records found"). A session of the command server keeps no raw text.
// Returns result.
int finish_igc_text_download(DeviceJob& job, std::vector<TrackPoint>&& points, RawIgcBuffer&& raw, int result,
                             SourceKind kind);

}  // namespace zk
