/*
 * Workers for the MTK protocol: reading the track log and erasing the log memory. Both open an
 * MtkLink and run prepare, do their one operation, restore logging and finish. restore_logging
 * runs even after a failed operation. The read worker lets the link go out of scope before
 * decoding the image with parse_log_image.
 */
#include <utility>

#include "core/app/app.h"
#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "devices/mtk/mtk_link.h"
#include "devices/mtk/mtk_log.h"
#include "devices/mtk/register.h"

namespace zk::mtk {

namespace {

// The memory of the logger, read with logging stopped and restarted after.
int read_image(MtkLink& link, std::vector<uint8_t>& image) {
    if (link.open() != 0 || link.prepare() != 0) return -1;
    const int read = link.read_memory(image);
    // Logging goes back on even when the read failed half-way, so that the
    // logger does not stay silent for the next flight.
    const int restored = link.restore_logging(read != 0);
    link.finish();
    // The read succeeds only when both the read and the restart of logging succeed.
    return read == 0 && restored == 0 ? 0 : -1;
}

}  // namespace

int read_track_log_worker(DeviceJob& job) {
    std::vector<uint8_t> image;
    {
        MtkLink link(job);
        if (read_image(link, image) != 0) return -1;
    }
    std::vector<TrackPoint> points;
    // A capacity hint only; parsing appends past it as needed.
    points.reserve(2000);
    const LogParse parsed = parse_log_image(image, points);
    if (parsed.error == kBadHeader) {
        report_error(job, "Bad header block", "Parse log data");
        return -1;
    }
    if (parsed.error == kBadData) {
        // The detail number (1, 2 or 3) goes into the message.
        report_error(job, fill_numbers("Bad data block (%)", parsed.detail), "Parse log data");
        return -1;
    }
    report_status(job, "% points received", {static_cast<long long>(points.size())});
    // A log that parses cleanly but holds no points still counts as a failure.
    if (points.empty()) {
        report_error(job, "No points detected", "Parse log data");
        return -1;
    }
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::Mtk;
    job.result_has_pressure_altitude = 0;
    job.result_utc_times = 1;
    job.result_trusted_download = 0;
    return 0;
}

int erase_worker(DeviceJob& job) {
    MtkLink link(job);
    if (link.open() != 0 || link.prepare() != 0) return -1;
    const int erased = link.erase();
    // When the erase failed and was already reported, logging is restored quietly.
    const int restored = link.restore_logging(erased != 0);
    link.finish();
    if (erased != 0 || restored != 0) return -1;
    report_status(job, "Erase completed");
    return 0;
}

void register_mtk_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolMtk, &read_track_log_worker);
    table.set(kAccessEraseTrackMemory, kProtocolMtk, &erase_worker);
}

}  // namespace zk::mtk
