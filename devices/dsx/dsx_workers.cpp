/*
 * Implements the two DSX jobs of the dispatch table. Reading a track log opens a DsxLink, reads
 * the flight list, picks one flight through choose_flight and hands the points and raw IGC text to
 * finish_igc_text_download. Writing pilot data first takes the shared pilot-data flag. It then
 * reads the instrument's five lines, lets the user edit them in a dialog and sends back only what
 * changed. In both jobs the DsxLink destructor runs on every return path after the link is built.
 */
#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "core/app/app.h"
#include "core/jobs/dispatch.h"
#include "core/jobs/igc_text_download.h"
#include "core/model/track_list_text.h"
#include "devices/dsx/dsx_link.h"
#include "devices/dsx/register.h"

namespace zk::dsx {

namespace {

// The flight to read: the batch TRACK entry (0 = the newest) or the dialog,
// which lists the flights newest first. -1 ends the job without a message.
int choose_flight(DeviceJob& job, const std::vector<DsxFlight>& flights) {
    const int count = static_cast<int>(flights.size());
    App& app = *job.app;
    // Rows count from the newest flight, which is the last in the list. With 10 flights, row 2
    // picks index 7, and a row at or past the count gives -1.
    if (app.batch && app.batch->has_track_list()) {
        const int row = app.batch->track_list[0];
        return row < count ? count - 1 - row : -1;
    }
    if (job.remote != nullptr) return count - 1;
    TrackListRequest request;
    request.caption = track_list_caption(job.port_name, "DSX");
    // Rows are added newest first, which is why the answer's row r maps back to index count - 1 -
    // r. The All button returns the newest flight, the same choice a remote job gets.
    for (int i = count - 1; i >= 0; --i) {
        char row[40];
        std::snprintf(row, sizeof row, "%03d       %d", flights[static_cast<std::size_t>(i)].number,
                      flights[static_cast<std::size_t>(i)].records);
        request.rows.emplace_back(row);
    }
    const TrackListAnswer answer = app.ui->track_list_dialog(request);
    if (answer.button == TrackListButton::All) return count - 1;
    if (answer.button != TrackListButton::Ok || answer.selected_rows.empty()) return -1;
    const int row = answer.selected_rows.front();
    return row >= 0 && row < count ? count - 1 - row : -1;
}

}  // namespace

int read_track_log_worker(DeviceJob& job) {
    DsxLink link(job);
    if (link.open_connection() != 0) return -1;
    if (link.read_flight_list() != 0) return -1;
    const int chosen = choose_flight(job, link.flights());
    if (chosen < 0) return -1;

    RawIgcBuffer raw;
    std::vector<TrackPoint> points;
    const int result = link.download_flight(link.flights()[static_cast<std::size_t>(chosen)], points, raw);
    if (result < 0) return -1;
    return finish_igc_text_download(job, std::move(points), std::move(raw), result, SourceKind::Dsx);
}

namespace {

// Holds the pilot-data flag that the pilot-data jobs of every family share.
class PilotDataClaim {
public:
    // exchange(1) returns the previous value, so only the claim that found 0 holds the flag. Only
    // a holder clears it in its destructor, so a refused job cannot release another job's claim.
    explicit PilotDataClaim(std::atomic<int>& flag) : flag_(flag), held_(flag.exchange(1) == 0) {}
    ~PilotDataClaim() {
        if (held_) flag_ = 0;
    }
    PilotDataClaim(const PilotDataClaim&) = delete;
    PilotDataClaim& operator=(const PilotDataClaim&) = delete;
    bool held() const { return held_; }

private:
    std::atomic<int>& flag_;
    bool held_;
};

std::string cut(const std::string& text, std::size_t max) { return text.substr(0, max); }

}  // namespace

// The dialog sees each line cut to its field limit, and that cut copy is kept as shown. A line the
// user leaves alone therefore compares equal and is not rewritten. Cancelling the dialog returns
// -1 before anything is sent.
int write_pilot_data_worker(DeviceJob& job) {
    App& app = *job.app;
    PilotDataClaim claim(app.jobs.pilot_data_busy);
    if (!claim.held()) {
        report_error(job, "Busy GPS driver", "Set DSX pilot data");
        return -1;
    }
    DsxLink link(job);
    if (link.open_connection() != 0) return -1;
    std::array<std::string, 5> read;
    if (link.read_pilot_lines(read) != 0) return -1;
    constexpr std::array<std::size_t, 5> kLimits = {62, 6, 14, 14, 14};
    DsxPilotDataFields fields;
    for (std::size_t n = 0; n < 5; ++n) fields.lines[n] = cut(read[n], kLimits[n]);
    const std::array<std::string, 5> shown = fields.lines;
    if (!app.ui->dsx_pilot_data_dialog(fields)) return -1;
    for (std::size_t n = 0; n < 5; ++n) fields.lines[n] = cut(fields.lines[n], 80);
    return link.write_pilot_lines(shown, fields.lines, cut(fields.telephone, 20));
}

void register_dsx_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolDsx, &read_track_log_worker);
    table.set(kAccessWritePilotData, kProtocolDsx, &write_pilot_data_worker);
}

}  // namespace zk::dsx
