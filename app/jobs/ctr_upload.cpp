/*
 * Converts the selected CTRs into numbered Garmin tracks on the main thread before a CTR upload
 * job. For other protocols, or when data.other holds no CTR vector, data is left as it was.
 */
#include "app/jobs/ctr_upload.h"

#include <utility>
#include <vector>

#include "airspace/polygon.h"
#include "core/app/app.h"
#include "core/model/ctr.h"
#include "devices/garmin/ctr_tracks.h"

namespace zk {

void prepare_ctr_upload(App& app, int protocol, JobData& data) {
    if (protocol != kProtocolGarminSerial && protocol != kProtocolGarminUsb) return;
    const auto* ctrs = std::any_cast<std::vector<Ctr>>(&data.other);
    if (ctrs == nullptr) return;
    garmin::CtrTracks tracks;
    tracks.reserve(ctrs->size());
    int number = 0;
    for (const Ctr& ctr : *ctrs) {
        garmin::CtrTrack track;
        track.number = ++number;
        track.name = ctr.name;
        // approximated is set when the approximation returns a positive count; track numbers run
        // from 1 in list order.
        track.approximated = airspace::ctr_points_for_upload(app, ctr, track.number, track.points) > 0;
        tracks.push_back(std::move(track));
    }
    data.other = std::move(tracks);
}

}  // namespace zk
