/*
 * Carries out the LogIt / Tracklogger jobs of the dispatch table on a job's worker thread. Reading
 * the track log and showing the instrument data both go through LogitLink, which identifies the
 * receiver before anything else. Erasing and writing the owner name only send a fixed command
 * after a stop command, and read nothing back. The instrument-data, erase and owner-name jobs
 * first take the shared busy flag through DriverBusy and give up at once when another job holds
 * it; the flag is released when the job's function returns.
 */
#include <utility>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/jobs/dispatch.h"
#include "core/serial/serial_port.h"
#include "devices/logit/logit_link.h"
#include "devices/logit/register.h"

namespace zk::logit {

namespace {

// Line speed for the track download when the job parameter is 0 or negative.
constexpr int kDefaultSpeed = 57600;

// The busy flag of the erase, owner-name and instrument-data jobs: held for
// the whole job, refused with "Busy GPS driver" while another holds it.
class DriverBusy {
public:
    // Takes the flag only if it is 0, setting it to 1 in one atomic step, so two jobs racing for
    // it cannot both win; held_ records whether this one did.
    explicit DriverBusy(DeviceJob& job) : flag_(job.app->jobs.pilot_data_busy) {
        int expected = 0;
        held_ = flag_.compare_exchange_strong(expected, 1);
    }
    ~DriverBusy() {
        // Only the holder clears the flag, so a refused job never releases a flag that another job
        // still holds.
        if (held_) flag_.store(0);
    }
    DriverBusy(const DriverBusy&) = delete;
    DriverBusy& operator=(const DriverBusy&) = delete;
    bool held() const { return held_; }

private:
    std::atomic<int>& flag_;
    bool held_ = false;
};

// Returns true when the caller must stop because it did not get the flag, after reporting the
// refusal under caption; returns false when the job may go on.
bool refuse_when_busy(DeviceJob& job, const DriverBusy& busy, std::string_view caption) {
    if (busy.held()) return false;
    report_error(job, "Busy GPS driver", caption);
    return true;
}

// Opens the port at 4800 and writes the stop command, then, after 500 ms, the
// command itself. The status line tells what happened.
int send_command(DeviceJob& job, std::string_view command, std::string_view caption, std::string_view stop_error,
                 std::string_view command_error, std::string_view done) {
    // Each failure path reports its own status line and returns -1, so callers only pass the
    // result on.
    if (serial_connect(job, kCommandSpeed, false) != 0) {
        report_status(job, "No serial port");
        return -1;
    }
    if (serial_write_text(job, kStopCommand) != 0) {
        report_error(job, stop_error, caption);
        report_status(job, "COM port rite error");
        return -1;
    }
    // The 500 ms gap separates the stop command from the real one; an abort during it ends the job
    // before the command is written.
    if (!job.sleep_ms(500)) {
        report_status(job, "Transfer aborted");
        return -1;
    }
    if (serial_write_text(job, command) != 0) {
        report_error(job, command_error, caption);
        report_status(job, "Write error");
        return -1;
    }
    report_status(job, done);
    return 0;
}

}  // namespace

int read_track_log_worker(DeviceJob& job) {
    LogitLink link(job);
    if (link.identify() != 0) return -1;
    long expected = 0;
    // Only a Tracklogger is asked for its point count first; for any other model expected stays 0
    // when the download starts.
    if (link.tracklogger() && link.read_point_count(expected) != 0) return -1;
    const int speed = job.parameter > 0 ? job.parameter : kDefaultSpeed;
    std::vector<TrackPoint> points;
    if (link.read_track_log(speed, expected, points) != 0) return -1;
    // The points are moved into the job only after the whole download succeeded, so a failed read
    // leaves job.data.points as it was.
    job.count = static_cast<int32_t>(points.size());
    job.data.points = std::move(points);
    job.result_source_kind = SourceKind::LogIt;
    job.result_has_pressure_altitude = 0;
    job.result_utc_times = 1;
    job.result_trusted_download = 0;
    return 0;
}

int instrument_data_worker(DeviceJob& job) {
    DriverBusy busy(job);
    if (refuse_when_busy(job, busy, "Read LogIt data")) return -1;
    LogitLink link(job);
    if (link.identify() != 0) return -1;
    const Identity& id = link.identity();
    // The four identity fields are joined with CR LF, one per line of the box.
    info_box(*job.app, id.fields[0] + "\r\n" + id.fields[1] + "\r\n" + id.fields[2] + "\r\n" + id.fields[3],
             "LogIt data");
    return 0;
}

int erase_worker(DeviceJob& job) {
    DriverBusy busy(job);
    if (refuse_when_busy(job, busy, "Sending erase command")) return -1;
    return send_command(job, kEraseCommand, "Sending erase command", "E301 COM port write error",
                        "E300 COM port write error", "Command sent (no verification)");
}

int owner_name_worker(DeviceJob& job) {
    DriverBusy busy(job);
    if (refuse_when_busy(job, busy, "Sending name")) return -1;
    return send_command(job, owner_name_command(job.data.text), "Sending name", "E401 COM port write error",
                        "E400 COM port write error", "Name sent (no verification)");
}

void register_logit_workers(DispatchTable& table) {
    table.set(kAccessReadTrackLog, kProtocolLogIt, &read_track_log_worker);
    table.set(kAccessReadInstrumentData, kProtocolLogIt, &instrument_data_worker);
    table.set(kAccessEraseTrackMemory, kProtocolLogIt, &erase_worker);
    table.set(kAccessWritePilotData, kProtocolLogIt, &owner_name_worker);
}

}  // namespace zk::logit
